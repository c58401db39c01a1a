// A small door for the tests: it reads what the node hands it, writes to the
// caller on its standard output and ends with a chosen errorlevel.
//
//   test_door DIR MODE LEVEL [ARG ...]
//
// DIR is the node's temporary directory (%D5), where the door data files and
// RETURN.INF lie. What the door leaves for the test (copies, process ids)
// goes to the directory VL_DOOR_COPIES names, or else to DIR. Modes:
//   show    greets the caller, copies each door data file of DIR to
//           "<name>.copy" and shows every ARG as "[ARG]" on a line
//   return  changes RETURN.INF: what a door may change and what it may not
//   logoff  sets the call's end in RETURN.INF
//   family  starts a grandchild, writes both process ids to DIR/family.pids,
//           says "FAMILY READY" and waits for ever
//   echo    reads one line from the caller and says "GOT <line>"
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "layouts/session.h"

namespace {

void say(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// The node empties its temporary directory at the end of a call.
std::string copies_dir(const std::string& dir)
{
    const char* copies = std::getenv("VL_DOOR_COPIES");
    return copies && *copies ? copies : dir;
}

void copy_if_there(const std::string& dir, const char* name)
{
    std::ifstream in(dir + "/" + name, std::ios::binary);
    if (!in) return;
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(copies_dir(dir) + "/" + name + ".copy", std::ios::binary) << bytes;
}

bool change_return_inf(const std::string& dir, bool logoff)
{
    std::string path = dir + "/return.inf";
    SESSION s{};
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f || std::fread(&s, sizeof s, 1, f) != 1) return false;
    std::fclose(f);
    if (logoff) {
        s.logged_off = 1;
    } else {
        // What a door may change ...
        s.user.money += 100;
        s.user.time_today = 77;
        s.user.flags |= USERF_EXPERT;
        s.vars[0] = 42;
        s.msg_area = 12;
        // ... and what it may not: another user, a higher level, a new name.
        s.record_index = 0;
        s.user.user_number = 9;
        s.user.online_sl = 255;
        s.user.actual_sl = 255;
        std::strcpy(s.user.alias, "Mallory");
        s.user.flags |= USERF_DELETED;
        // Out of range: kept as the node had it.
        s.file_area = 5000;
        s.user.screen_lines = 3;
    }
    f = std::fopen(path.c_str(), "wb");
    return f && std::fwrite(&s, sizeof s, 1, f) == 1 && std::fclose(f) == 0;
}

[[noreturn]] void family(const std::string& dir)
{
    pid_t grandchild = fork();
    if (grandchild == 0) {
        for (;;) pause();
    }
    std::ofstream(copies_dir(dir) + "/family.pids") << getpid() << " " << grandchild << "\n";
    say("FAMILY READY\r\n");
    for (;;) pause();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) return 99;
    std::string dir = argv[1];
    std::string mode = argv[2];
    int level = std::atoi(argv[3]);
    if (mode == "show") {
        say("Hello from the test door\r\n");
        for (const char* name :
             {"DOOR.SYS", "DORINFO1.DEF", "DORINFO2.DEF", "CHAIN.TXT", "CALLINFO.BBS", "DOOR32.SYS", "TEST.DAT"})
            copy_if_there(dir, name);
        for (int i = 4; i < argc; ++i) {
            std::string shown = "[";
            shown.append(argv[i]).append("]\r\n");
            say(shown);
        }
    } else if (mode == "return" || mode == "logoff") {
        if (!change_return_inf(dir, mode == "logoff")) return 98;
        say("RETURN.INF changed\r\n");
    } else if (mode == "family") {
        family(dir);
    } else if (mode == "echo") {
        say("Type a line: ");
        std::string line;
        char c;
        while (std::fread(&c, 1, 1, stdin) == 1 && c != '\r' && c != '\n') line += c;
        say("\r\nGOT " + line + "\r\n");
    }
    say("Bye from the test door\r\n");
    return level;
}
