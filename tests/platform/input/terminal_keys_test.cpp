// The key decoder against a real terminal: the probe program runs in a tmux
// pane, tmux types the keys, and the codes the probe printed are read back
// from the pane.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/command_output.h"
#include "tests/support/real_wait.h"
#include "tests/support/tmux_server.h"

namespace {

std::string run_capture(const std::string& command) { return command_output(command); }

bool have_tmux() { return system("tmux -V >/dev/null 2>&1") == 0; }

class TmuxPane {
public:
    explicit TmuxPane(const std::string& program)
    {
        static int counter = 0;
        server_ = tmux_server("vlinput" + std::to_string(counter++));
        std::string cmd = tmux() + " new-session -d -s probe -x 100 -y 40 '" + program + "'";
        started_ = system(cmd.c_str()) == 0;
    }
    ~TmuxPane() { end_tmux_server(server_); }

    bool started() const { return started_; }

    void send(const std::string& keys) { system((tmux() + " send-keys -t probe " + keys).c_str()); }

    std::string screen() { return run_capture(tmux() + " capture-pane -p -S - -t probe"); }

    // Screen row (0-based) of the first line holding text; -1 when none.
    int top_line_of(const std::string& text)
    {
        std::string s = run_capture(tmux() + " capture-pane -p -t probe");
        int row = 0;
        size_t pos = 0;
        while (pos < s.size()) {
            size_t end = s.find('\n', pos);
            if (end == std::string::npos) end = s.size();
            if (s.substr(pos, end - pos).find(text) != std::string::npos) return row;
            row++;
            pos = end + 1;
        }
        return -1;
    }

    // Screen column (0-based, in characters) where text starts on its line.
    int column_of(const std::string& text)
    {
        std::string s = run_capture(tmux() + " capture-pane -p -t probe");
        size_t at = s.find(text);
        if (at == std::string::npos) return -1;
        size_t line_start = s.rfind('\n', at);
        line_start = line_start == std::string::npos ? 0 : line_start + 1;
        int column = 0;
        for (size_t i = line_start; i < at; i++)
            if ((uint8_t(s[i]) & 0xC0) != 0x80) column++;
        return column;
    }

    // A pane format value, such as #{mouse_any_flag}, without the line end.
    std::string format(const std::string& f)
    {
        std::string v = run_capture(tmux() + " display-message -p -t probe '" + f + "'");
        while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
        return v;
    }

    // Waits (bounded) until the pane shows `count` lines holding text; each
    // found line is given from that text on.
    bool wait_for_lines(const std::string& prefix, size_t count)
    {
        return poll_real_until([&] { return lines_with(prefix).size() >= count; });
    }

    std::vector<std::string> lines_with(const std::string& prefix)
    {
        std::vector<std::string> found;
        std::string s = screen();
        size_t pos = 0;
        while (pos < s.size()) {
            size_t end = s.find('\n', pos);
            if (end == std::string::npos) end = s.size();
            std::string line = s.substr(pos, end - pos);
            size_t at = line.find(prefix);
            if (at != std::string::npos) found.push_back(line.substr(at));
            pos = end + 1;
        }
        return found;
    }

private:
    std::string tmux() const { return tmux_command(server_); }
    TMUXSERVER server_;
    bool started_ = false;
};

struct TYPED {
    const char* tmux_key;
    int code;
};

const TYPED TYPED_KEYS[] = {
    {"Up", 328},      {"Down", 336},   {"Left", 331},   {"Right", 333}, {"Home", 327},  {"End", 335},  {"PPage", 329},
    {"NPage", 337},   {"IC", 338},     {"DC", 339},     {"S-Up", 328},  {"C-Up", 397},  {"M-Up", 408}, {"C-Left", 371},
    {"C-Right", 372}, {"M-Left", 411}, {"C-Home", 375}, {"C-End", 373}, {"F1", 315},    {"F2", 316},   {"F3", 317},
    {"F4", 318},      {"F5", 319},     {"F6", 320},     {"F7", 321},    {"F8", 322},    {"F9", 323},   {"F10", 324},
    {"F11", 389},     {"F12", 390},    {"S-F1", 340},   {"S-F2", 341},  {"S-F3", 342},  {"S-F4", 343}, {"S-F5", 344},
    {"S-F6", 345},    {"S-F7", 346},   {"S-F8", 347},   {"S-F9", 348},  {"S-F10", 349}, {"C-F1", 350}, {"C-F2", 351},
    {"C-F3", 352},    {"C-F4", 353},   {"C-F5", 354},   {"C-F6", 355},  {"C-F7", 356},  {"C-F8", 357}, {"C-F9", 358},
    {"C-F10", 359},   {"M-F1", 360},   {"M-F2", 361},   {"M-F3", 362},  {"M-F4", 363},  {"M-F5", 364}, {"M-F6", 365},
    {"M-F7", 366},    {"M-F8", 367},   {"M-F9", 368},   {"M-F10", 369}, {"M-a", 286},   {"M-x", 301},  {"M-h", 291},
    {"M-o", 280},     {"M-O", 280},    {"M-1", 376},    {"BTab", 271},  {"Escape", 27}, {"Enter", 13}, {"BSpace", 8},
    {"Tab", 9},       {"C-a", 1},      {"z", 'z'},      {"Escape", 27},
};

TEST(RealTerminal, KeysTypedInTmuxDecodeToBiosCodes)
{
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    // The shell keeps the pane (and its screen) after the probe has ended.
    TmuxPane pane(std::string(VL_BINARY_DIR) + "/bin/input_key_probe; sleep 30");
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.wait_for_lines("READY", 1)) << pane.screen();
    // The window is drawn by the renderer: a frame and the title.
    EXPECT_FALSE(pane.lines_with("Key probe").empty()) << pane.screen();

    int n = 0;
    for (const TYPED& k : TYPED_KEYS) {
        pane.send(k.tmux_key);
        // One key at a time: a lone ESC must not run into the next key.
        std::string mark = "KEY #" + std::to_string(++n) + " ";
        ASSERT_TRUE(pane.wait_for_lines(mark, 1)) << k.tmux_key << "\n" << pane.screen();
        int code = atoi(pane.lines_with(mark)[0].c_str() + mark.size());
        EXPECT_EQ(code, k.code) << "tmux key " << k.tmux_key;
    }

    // Mouse reports as the terminal writes them (SGR), through the pty: a
    // right click in the window's content, then a whole drag on its title
    // line in one write, which moves the window 3 columns right, 2 rows down.
    ASSERT_EQ(pane.top_line_of("Key probe"), 0) << pane.screen();
    int title_column = pane.column_of("Key probe");
    pane.send("-H 1b 5b 3c 32 3b 31 31 3b 36 4d 1b 5b 3c 32 3b 31 31 3b 36 6d");  // ESC[<2;11;6M ESC[<2;11;6m
    std::string mark = "KEY #" + std::to_string(++n) + " ";
    ASSERT_TRUE(pane.wait_for_lines(mark, 1)) << pane.screen();
    EXPECT_EQ(atoi(pane.lines_with(mark)[0].c_str() + mark.size()), 1028);
    pane.send("-H 1b 5b 3c 30 3b 31 30 3b 31 4d 1b 5b 3c 33 32 3b 31 33 3b 33 4d 1b 5b 3c 30 3b 31 33 3b 33 6d");
    poll_real_until([&] { return pane.top_line_of("Key probe") == 2; });
    EXPECT_EQ(pane.top_line_of("Key probe"), 2) << pane.screen();
    EXPECT_EQ(pane.column_of("Key probe"), title_column + 3) << pane.screen();

    pane.send("q");
    ASSERT_TRUE(pane.wait_for_lines("DONE", 1)) << pane.screen();
    // Back on the normal screen: the window has gone with the alternate screen.
    EXPECT_TRUE(pane.lines_with("Key probe").empty()) << pane.screen();
}

// Runs the probe in the pane between two "stty -a" snapshots; `stop` ends
// it (a key, or a signal to its process id). Returns whether the terminal
// modes after it are the ones before it.
struct PANESTATE {
    bool mouse_was_on = false, mouse_now_off = false;
    bool alternate_was_on = false, alternate_now_off = false;
};

bool modes_survive(const std::function<void(TmuxPane&, int pid)>& stop, std::string* screen, PANESTATE* st)
{
    char dir[] = "/tmp/vlinputXXXXXX";
    if (!mkdtemp(dir)) return false;
    std::string shell = std::string("cd ") + dir + " && stty -a > before.txt; " + VL_BINARY_DIR +
                        "/bin/input_key_probe; stty -a > after.txt; "
                        "cmp -s before.txt after.txt && echo SAME-MODES || echo CHANGED-MODES; sleep 30";
    TmuxPane pane(shell);
    bool same = false;
    if (pane.started() && pane.wait_for_lines("READY", 1)) {
        st->mouse_was_on = pane.format("#{mouse_any_flag}") == "1";
        st->alternate_was_on = pane.format("#{alternate_on}") == "1";
        int pid = atoi(pane.lines_with("READY ")[0].c_str() + 6);
        stop(pane, pid);
        poll_real_until(
            [&] { return !pane.lines_with("SAME-MODES").empty() || !pane.lines_with("CHANGED-MODES").empty(); });
        same = pane.lines_with("SAME-MODES").size() == 1;
        st->mouse_now_off = pane.format("#{mouse_any_flag}") == "0";
        st->alternate_now_off = pane.format("#{alternate_on}") == "0";
    }
    *screen = pane.screen();
    system(("rm -rf " + std::string(dir)).c_str());
    return same;
}

struct STOPCASE {
    const char* name;
    int signal;  // 0: the program ends on a key (the key names which way)
    const char* key;
};

void PrintTo(const STOPCASE& c, std::ostream* os) { *os << c.name; }

class TerminalRestore : public ::testing::TestWithParam<STOPCASE> {};

TEST_P(TerminalRestore, ModesMouseAndScreenComeBack)
{
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    int sig = GetParam().signal;
    std::string screen;
    PANESTATE st;
    bool same = modes_survive(
        [sig](TmuxPane& pane, int pid) {
            if (sig == 0)
                pane.send(GetParam().key);
            else
                kill(pid, sig);
        },
        &screen, &st);
    EXPECT_TRUE(same) << screen;
    EXPECT_TRUE(st.mouse_was_on);
    EXPECT_TRUE(st.mouse_now_off);
    EXPECT_TRUE(st.alternate_was_on);  // the renderer's screen
    EXPECT_TRUE(st.alternate_now_off);
}

INSTANTIATE_TEST_SUITE_P(ExitPaths, TerminalRestore,
                         ::testing::Values(STOPCASE{"normal_exit", 0, "q"}, STOPCASE{"exit_call", 0, "X"},
                                           STOPCASE{"sigterm", SIGTERM, ""}, STOPCASE{"sigint", SIGINT, ""},
                                           STOPCASE{"sighup", SIGHUP, ""}, STOPCASE{"sigquit", SIGQUIT, ""},
                                           STOPCASE{"sigabrt", SIGABRT, ""}),
                         [](const ::testing::TestParamInfo<STOPCASE>& info) { return std::string(info.param.name); });

}  // namespace
