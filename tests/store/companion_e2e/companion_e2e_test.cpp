// A program of the data-tree layer alone (store_companion) works on a board
// laid from the shipped defaults while the real vlnr runs on it: it finds
// CONFIG.DAT through VLNRRUN, the sysop the node's first run made, makes an
// echomail area, posts a message and a reply, relinks the replies, packs
// the message base and reads the export list. A telnet caller on the
// running node then lists the new area and reads its messages as the
// companion left them, and the companion reads the last-read record the
// node wrote for the caller.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/session/e2e/board.h"
#include "tests/support/real_wait.h"

extern char** environ;

namespace {

constexpr const char* TOP = R"(Main menu [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* MESSAGES = R"(Messages [^(]*\(R,P,E,A,N,\?,Q or an area number\))";
constexpr const char* AREA_CHOICE = R"(Area number \(\? for list\): )";
constexpr const char* READ_KEY = R"(Read \(Enter next, R reply, S stop, \? help\): )";

constexpr const char* SYSOP = "Ann Sysop";  // the sysop lay_tree names
constexpr const char* SYSOP_PASSWORD = "Tulip7";
// The caller: the sysop's record from the first run has no phone number or
// address yet, which a logon asks for before the menus.
constexpr const char* CALLER = "Ben Caller";
constexpr const char* PASSWORD = "secret";
constexpr const char* AREA = "4";

// A program's run: its exit code (-1 after a signal, or when it did not end
// within the deadline and was killed) and its standard output.
struct PROGRAMRUN {
    int code = -1;
    std::string out;
};

// The environment without the board's settings of whoever runs the tests.
std::vector<std::string> clean_environment()
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VLNR", 4) != 0 && std::strncmp(*e, "VELNOR", 6) != 0) env.push_back(*e);
    return env;
}

// The lines of a program's output whose first field is kind, as fields.
std::vector<std::vector<std::string>> lines_of(const std::string& out, const std::string& kind)
{
    std::vector<std::vector<std::string>> found;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::string field;
        std::istringstream parts(line);
        while (std::getline(parts, field, '\t')) fields.push_back(field);
        if (!fields.empty() && fields[0] == kind) found.push_back(fields);
    }
    return found;
}

class CompanionBesideANode : public BoardTest {
protected:
    NODERUN node;

    void TearDown() override
    {
        stop_node(node);
        BoardTest::TearDown();
    }

    // Runs a program in the tree with extra environment settings, its
    // standard input empty and its output into out_name of the tree.
    PROGRAMRUN run_program(const std::vector<std::string>& argv_text, const std::vector<std::string>& settings,
                           const std::string& out_name)
    {
        std::vector<std::string> env = clean_environment();
        env.push_back("VLNR_ROOT=" + root);
        env.insert(env.end(), settings.begin(), settings.end());
        std::vector<std::string> a = argv_text;
        std::vector<char*> argv, envp;
        for (std::string& s : a) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string out_path = root + "/" + out_name + ".out";
        std::string err_path = root + "/" + out_name + ".err";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&fa, root.c_str());
        pid_t pid = -1;
        PROGRAMRUN run;
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        if (pid < 0) return run;
        int status = 0;
        if (!poll_real_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::milliseconds(10),
                             std::chrono::seconds(60))) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return run;
        }
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = read(out_path) + read(err_path);
        return run;
    }

    // The node's first run, as the run command makes it: the sysop's user
    // with the password of the setting.
    void make_sysop()
    {
        PROGRAMRUN init = run_program({VL_BINARY_DIR "/bin/vlnr", "/INIT\\", "-N1", "-CC:\\CONFIG.DAT"},
                                      {"VLNR_SYSOP_PASSWORD=" + std::string(SYSOP_PASSWORD)}, "init");
        ASSERT_EQ(init.code, 0) << init.out;
    }

    // One command of the companion, with CONFIG.DAT and the node from
    // VLNRRUN as the node hands them to the programs it runs.
    std::string companion(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{VL_BINARY_DIR "/tests/store_companion"};
        argv.insert(argv.end(), args.begin(), args.end());
        PROGRAMRUN run = run_program(argv, {"VLNRRUN=C:\\CONFIG.DAT 1"}, "companion");
        EXPECT_EQ(run.code, 0) << args[0] << ":\n" << run.out;
        return run.out;
    }
};

TEST_F(CompanionBesideANode, TheNodeSeesWhatTheCompanionDidAndTheCompanionWhatTheNodeDid)
{
    lay_tree();
    make_sysop();
    add_user(CALLER, PASSWORD, 20);
    ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);

    // The configuration and the sysop the node's first run made.
    std::string out = companion({"config"});
    EXPECT_EQ(lines_of(out, "board"), (std::vector<std::vector<std::string>>{{"board", "Velnor BBS"}})) << out;
    EXPECT_EQ(lines_of(out, "msgbase"), (std::vector<std::vector<std::string>>{{"msgbase", "C:\\BBS\\MSGBASE"}}))
        << out;
    EXPECT_EQ(lines_of(out, "node"), (std::vector<std::vector<std::string>>{{"node", "1"}})) << out;
    out = companion({"user", "ann sysop"});
    EXPECT_EQ(lines_of(out, "user"), (std::vector<std::vector<std::string>>{{"user", "0", "1", SYSOP, SYSOP, "255"}}))
        << out;

    // An echomail area with a message that goes, a message and its reply.
    out = companion({"create-area", AREA, "Companion Echo", "echo"});
    EXPECT_EQ(lines_of(out, "created").size(), 1u) << out;
    out = companion({"post", AREA, "Quinn Tosser", "All", "Throwaway", "This one goes."});
    ASSERT_EQ(lines_of(out, "posted").size(), 1u) << out;
    EXPECT_EQ(lines_of(out, "posted")[0][2], "1");
    out = companion({"post", AREA, "Quinn Tosser", "All", "Garden tools", "Who has a spade to lend?"});
    ASSERT_EQ(lines_of(out, "posted").size(), 1u) << out;
    EXPECT_EQ(lines_of(out, "posted")[0][2], "2");
    out = companion({"reply", AREA, "2", "Rita Reply", "Re: Garden tools", "Mine is in the shed."});
    ASSERT_EQ(lines_of(out, "posted").size(), 1u) << out;
    EXPECT_EQ(lines_of(out, "posted")[0][2], "3");
    companion({"delete", AREA, "1"});

    // The reply is linked by its REPLY line, then the pack drops the
    // deleted message and numbers the others 1 and 2 with their links.
    out = companion({"relink", AREA});
    EXPECT_EQ(lines_of(out, "relinked"), (std::vector<std::vector<std::string>>{{"relinked", AREA, "1"}})) << out;
    out = companion({"exports"});
    EXPECT_EQ(lines_of(out, "export").size(), 3u) << out;
    out = companion({"pack"});
    ASSERT_FALSE(lines_of(out, "area").empty()) << out;
    EXPECT_EQ(lines_of(out, "area").back(), (std::vector<std::string>{"area", AREA, "Companion Echo", "2", "2"}))
        << out;
    out = companion({"headers", AREA});
    std::vector<std::vector<std::string>> messages = lines_of(out, "message");
    ASSERT_EQ(messages.size(), 2u) << out;
    EXPECT_EQ(messages[0], (std::vector<std::string>{"message", "1", "Quinn Tosser", "All", "Garden tools",
                                                     "reply_to=0", "first_reply=2", "next_reply=0", "kept"}));
    EXPECT_EQ(messages[1], (std::vector<std::string>{"message", "2", "Rita Reply", "Quinn Tosser", "Re: Garden tools",
                                                     "reply_to=1", "first_reply=0", "next_reply=0", "kept"}));
    // The pack made the export list afresh: the two messages left.
    out = companion({"exports"});
    EXPECT_EQ(lines_of(out, "export"), (std::vector<std::vector<std::string>>{{"export", AREA, "1", "waiting"},
                                                                              {"export", AREA, "2", "waiting"}}))
        << out;
    out = companion({"lastread", AREA});
    EXPECT_EQ(lines_of(out, "lastread"),
              (std::vector<std::vector<std::string>>{{"lastread", AREA, "1", SYSOP, "0", "0"},
                                                     {"lastread", AREA, "2", CALLER, "0", "0"}}))
        << out;

    // The caller calls the node, which ran all along.
    const std::vector<std::string> keys = {
        "m\r", MESSAGES,     // 1
        "a\r", AREA_CHOICE,  // 2: the list of areas
        "4\r", MESSAGES,     // 3: the companion's area
        "r\r", READ_KEY,     // 4: message 1
        "\r",  READ_KEY,     // 5: its reply, 2
        "\r",  MESSAGES,     // 6: the end of the area
        "q\r", TOP,          // 7
    };
    std::vector<std::string> args{CALLER, PASSWORD};
    args.insert(args.end(), keys.begin(), keys.end());
    std::string transcript = root + "/caller.log";
    int step = run_caller("menu_keys.exp", node.port, transcript, args);
    std::string seen = read(transcript);
    ASSERT_EQ(step, 0) << "the caller stopped at step " << step << " (11 is the first key):\n"
                       << seen.substr(seen.size() > 4000 ? seen.size() - 4000 : 0);
    auto shows = [&](size_t n, const std::string& text) {
        std::vector<std::string> rows = screens_rows(key_answer(seen, n));
        EXPECT_TRUE(has_row(rows, text)) << "step " << n << " shows no \"" << text << "\":\n" << joined(rows);
    };
    auto hides = [&](size_t n, const std::string& text) {
        std::vector<std::string> rows = screens_rows(key_answer(seen, n));
        EXPECT_FALSE(has_row(rows, text)) << "step " << n << " shows \"" << text << "\":\n" << joined(rows);
    };
    shows(2, "Companion Echo");
    shows(4, "Companion Echo  Message 1 of 2");
    shows(4, "From: Quinn Tosser");
    shows(4, "Who has a spade to lend?");
    shows(4, "First reply #2");
    hides(4, "This one goes.");
    shows(5, "Mine is in the shed.");
    shows(5, "Reply to #1");
    EXPECT_TRUE(wait_logged_off(1)) << read(sysfiles + "/log.asc");
    EXPECT_TRUE(wait_waiting(node, 2)) << read(node.err_path);

    // What the node wrote for the caller, read by the companion while the
    // node waits for the next call.
    out = companion({"lastread", AREA});
    EXPECT_EQ(lines_of(out, "lastread"),
              (std::vector<std::vector<std::string>>{{"lastread", AREA, "1", SYSOP, "0", "0"},
                                                     {"lastread", AREA, "2", CALLER, "2", "0"}}))
        << out;
    out = companion({"user", CALLER});
    EXPECT_EQ(lines_of(out, "user"), (std::vector<std::vector<std::string>>{{"user", "1", "2", CALLER, CALLER, "20"}}))
        << out;
}

}  // namespace
