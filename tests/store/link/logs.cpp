// vl_store_logs alone: one entry in the error log of a system directory of
// its own.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "store/logs/logs.h"
#include "store/records/runstate.h"

int main()
{
    char dir[] = "/tmp/vl-store-logs-XXXXXX";
    // mkdtemp writes the final name over the X's in dir. Exit code 2 means that the setup failed,
    // 1 that the log is wrong.
    if (mkdtemp(dir) == nullptr || set_drive_root('C', dir) != 0) return 2;
    set_text_field(run_state().config.system_dir, "C:\\");
    log_error("The link program of store/logs was here");
    std::string path = std::string(dir) + "/errorlog.asc";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // Zero filling and reading one byte less than the size keep the text terminated.
    char text[512] = {};
    size_t got = f ? std::fread(text, 1, sizeof text - 1, f) : 0;
    if (f) std::fclose(f);
    // The file goes first, since rmdir removes only empty directories.
    unlink(path.c_str());
    rmdir(dir);
    if (got == 0 || std::string(text).find("The link program of store/logs was here") == std::string::npos) {
        std::fprintf(stderr, "errorlog.asc holds no entry: \"%s\"\n", text);
        return 1;
    }
    return 0;
}
