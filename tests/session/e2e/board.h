#pragma once
// A board laid from the shipped defaults in a temporary directory, the real
// vlnr program answering telnet on it, and expect scripts playing callers.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "layouts/msgbase.h"
#include "layouts/userrec.h"

// One message of an area as its files hold it: the header and the text
// up to its NUL.
struct STOREDMSG {
    MSGHDR header;
    std::string text;
};

struct NODERUN {
    int pid = -1;
    unsigned port = 0;
    std::string err_path;
};

class BoardTest : public ::testing::Test {
protected:
    std::string root;      // drive C of the board
    std::string sysfiles;  // host path of the system directory

    void SetUp() override;
    void TearDown() override;

    // CONFIG.DAT by vlnr-newconfig, the directories, the shipped screens,
    // control files, prompts, the compiled menus and the default areas.
    void lay_tree();
    // The shipped menus compiled into the system directory again, with
    // lines appended to one of them (its file name, "00-top.txt").
    void add_menu_lines(const std::string& menu, const std::string& lines);
    // A user added through the user file code (password hashed).
    void add_user(const char* name, const char* password, int level, uint16_t flags = 0);
    // Starts node n (0: no -N) on the telnet port (0: one the host picks);
    // waits until it listens. False when it did not.
    bool start_node(NODERUN& run, int node, unsigned port = 0, const std::vector<std::string>& words = {});
    // Starts node n without waiting for it to listen (one that may end by
    // itself first). False when it could not be started.
    bool launch_node(NODERUN& run, int node, unsigned port = 0, const std::vector<std::string>& words = {});
    // Waits until log.asc holds count "Logged off" lines and prevcall.dat
    // count records. The logoff goes on to write sysstat.dat after them:
    // only the node's next "waiting for calls" line (wait_waiting) says the
    // call's records are all written. False when that did not happen within
    // 30 seconds.
    bool wait_logged_off(int count);
    // Waits until the node's standard error holds count "waiting for calls"
    // lines (within 30 seconds); the port it listens on then is in run.
    bool wait_waiting(NODERUN& run, int count);
    // SIGTERM, and waits for the process to end (SIGKILL after 30 seconds).
    // The signal ends a call cut short: stop a node only while it waits.
    void stop_node(NODERUN& run);
    // Runs an expect script with the port and a transcript path; the exit
    // code of expect (0 = every step seen).
    int run_caller(const std::string& script, unsigned port, const std::string& transcript,
                   const std::vector<std::string>& args = {});
    // Waits for the node to end by itself (within 60 seconds): its
    // errorlevel, -1 after a signal or when it did not end in time (it is
    // then killed).
    int wait_node_exit(NODERUN& run);
    // run_caller without waiting: the process id of expect, -1 when it did
    // not start.
    int start_caller(const std::string& script, unsigned port, const std::string& transcript,
                     const std::vector<std::string>& args = {});
    // Waits for a caller of start_caller to end (within 60 seconds): its
    // exit code, -1 when it did not end in time (it is then killed).
    int wait_caller(int pid);

    // One call by a user of the tree through menu_keys.exp on a node
    // started for it and stopped after the logoff: pairs of keys and the
    // expect pattern that follows them. The caller's transcript, with
    // "@@key N@@" before pair N; the exit code of expect in *step (0 = every
    // step seen).
    std::string call_with_keys(const std::string& name, const std::string& password,
                               const std::vector<std::pair<std::string, std::string>>& pairs, int* step);
    // The part of a call_with_keys transcript that answered pair n (from 1);
    // empty when its mark is not there.
    static std::string key_answer(const std::string& transcript, size_t n);

    std::string read(const std::string& path) const;
    // The user file's records.
    std::vector<USERREC> users() const;
    // The messages of area n, from "%d.idx" and "%d.dta" of the board's
    // message base, in the index's order.
    std::vector<STOREDMSG> stored_messages(int area) const;
};

// Every path below dir (host paths), each directory before what it holds,
// dir itself first.
std::vector<std::string> tree_paths(const std::string& dir);

// The screen a terminal shows after the bytes, as rows of text (libvterm,
// 80 x 25, UTF-8).
std::vector<std::string> screen_rows(const std::string& bytes);
// The foreground colour of each of the 80 cells of a row of that screen:
// the palette index (8 more when bold), -1 for the default colour.
std::vector<int> row_colours(const std::string& bytes, int row);
// The screens the caller saw one after the other (a clear starts a new
// one): the rows of each that are not empty, in order.
std::vector<std::string> screens_rows(const std::string& bytes);
// Whether a row holds the text, and the rows as lines for a failure message.
bool has_row(const std::vector<std::string>& rows, const std::string& text);
std::string joined(const std::vector<std::string>& rows);
