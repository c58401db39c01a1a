// A stand-in outside transfer program for the tests: it "receives" (writes)
// or "sends" the files it is told of and writes a log in the default
// protocol record's format, one line per file: the result letter in field
// 0, the rate in field 4, the file name in field 10.
//
//   vl_test_protocol recv|send LOG [NAME RESULT]... [--many N NAME]
//                    [--list FILE RESULT] [--exit N]
//
// recv writes each NAME into the current directory; --many writes N log
// lines for one name; --list writes a log line with RESULT for every path
// that FILE holds, a line each (FILE is opened by its name after the last
// "\\" in the current directory, as a download list named by a DOS path);
// --exit sets the exit code.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void log_line(FILE* log, const char* result, const char* name)
{
    std::fprintf(log, "%s %6d 19200 bps %5d cps   0 errors     0 1024 %s 0\n", result, 1000, 950, name);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return 2;
    bool receive = std::strcmp(argv[1], "recv") == 0;
    FILE* log = std::fopen(argv[2], "w");
    if (log == nullptr) return 3;
    int code = 0;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--exit") == 0 && i + 1 < argc) {
            code = std::atoi(argv[++i]);
            continue;
        }
        if (std::strcmp(argv[i], "--many") == 0 && i + 2 < argc) {
            int n = std::atoi(argv[i + 1]);
            for (int k = 0; k < n; ++k) log_line(log, "Z", argv[i + 2]);
            i += 2;
            continue;
        }
        if (std::strcmp(argv[i], "--list") == 0 && i + 2 < argc) {
            const char* file = std::strrchr(argv[i + 1], '\\');
            FILE* list = std::fopen(file != nullptr ? file + 1 : argv[i + 1], "r");
            if (list == nullptr) return 5;
            char path[256];
            while (std::fgets(path, sizeof path, list) != nullptr) {
                path[std::strcspn(path, "\r\n")] = '\0';
                if (path[0] != '\0') log_line(log, argv[i + 2], path);
            }
            std::fclose(list);
            i += 2;
            continue;
        }
        if (i + 1 >= argc) break;
        const char* name = argv[i];
        const char* result = argv[++i];
        if (receive) {
            FILE* f = std::fopen(name, "w");
            if (f == nullptr) return 4;
            std::fprintf(f, "data of %s\n", name);
            std::fclose(f);
        }
        log_line(log, result, name);
    }
    std::fclose(log);
    return code;
}
