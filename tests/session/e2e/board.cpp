/*
 * Builds a board in a fresh temporary directory, runs the real node program on it, lets expect
 * scripts call it and reads back what the run left on disk. A test lays the tree first, adds menu
 * lines and users to it and then starts a node, since the later steps use the configuration and
 * directories of the earlier ones. The node is followed only from outside: its error output names
 * the port for the callers, and its log and exit are polled. Transcripts of the calls are cut up
 * by key and drawn on a virtual terminal, so that tests compare rows of text instead of escape
 * sequences.
 */
#include "tests/session/e2e/board.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "layouts/prevcall.h"
#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "session/users/users.h"
#include "store/records/runstate.h"
#include "store/users/user_password.h"
#include "tests/support/ansi_save_restore.h"
#include "tests/support/real_wait.h"

extern char** environ;

namespace {

// The star stands outside the quotes so that the shell expands it. An empty or missing source
// directory makes cp fail and gives false, which stops lay_tree.
bool copy_dir_files(const std::string& from, const std::string& to)
{
    std::string cmd = "cp '" + from + "'/* '" + to + "'/";
    return std::system(cmd.c_str()) == 0;
}

// Settings of the shell that runs the tests must not steer the node. VL_DOOR_COPIES begins with
// neither prefix, so it still gets through to the doors.
std::vector<std::string> clean_environment()
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VLNR", 4) != 0 && std::strncmp(*e, "VELNOR", 6) != 0) env.push_back(*e);
    return env;
}

pid_t spawn(const std::vector<std::string>& argv_text, const std::vector<std::string>& env_text, const std::string& cwd,
            const std::string& err_path)
{
    // posix_spawn wants arrays of writable char pointers ended by a null. The pointers lead into
    // these copies, which must not change until the call is done.
    std::vector<std::string> a = argv_text, e = env_text;
    std::vector<char*> argv, envp;
    for (std::string& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // The error file is opened before the change of directory, as file actions run in the order
    // they were added. It is emptied on each start, so notices of an earlier run with the same
    // node number are not counted.
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

}  // namespace

void BoardTest::SetUp()
{
    // mkdtemp writes the chosen name over the X letters, so this has to be an array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vl-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    sysfiles = root + "/BBS/SYSFILES";
}

void BoardTest::TearDown()
{
    // VL_KEEP_BOARD keeps the tree for a look after a failure.
    if (std::getenv("VL_KEEP_BOARD")) return;
    std::string cmd = "rm -rf '" + root + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

void BoardTest::lay_tree()
{
    // The program is given DOS paths and finds C: through VLNR_ROOT, so C:\CONFIG.DAT becomes
    // CONFIG.DAT directly under root.
    std::string cmd = "VLNR_ROOT='" + root +
                      "' '" VL_BINARY_DIR "/bin/vlnr-newconfig' 'C:\\CONFIG.DAT' "
                      "'C:\\BBS' 'Ann Sysop'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const char* d :
         {"SCREENS", "SYSFILES", "MSGBASE", "FILEXFER", "FILES", "UPLOADS", "SYSOP", "VLNREMP", "NODEDIR", "ATTACH"}) {
        std::string mk = "mkdir -p '" + root + "/BBS/" + d + "'";
        ASSERT_EQ(std::system(mk.c_str()), 0);
    }
    ASSERT_TRUE(copy_dir_files(VL_SOURCE_DIR "/data/default/SCREENS", root + "/BBS/SCREENS"));
    ASSERT_TRUE(copy_dir_files(VL_SOURCE_DIR "/data/default/SYSTEM", sysfiles));
    // The built files go over the ones from the source tree: a name found in both ends up as the
    // built one.
    ASSERT_TRUE(copy_dir_files(VL_BINARY_DIR "/data/default/SYSTEM", sysfiles));
    ASSERT_TRUE(copy_dir_files(VL_BINARY_DIR "/data/default/MSGBASE", root + "/BBS/MSGBASE"));
    ASSERT_TRUE(copy_dir_files(VL_BINARY_DIR "/data/default/FILEXFER", root + "/BBS/FILEXFER"));
    ASSERT_TRUE(copy_dir_files(VL_SOURCE_DIR "/data/default/FILES", root + "/BBS/FILES"));
}

// Copies the shipped menu sources, writes the one menu again with the lines at its end and
// compiles them all into the system directory. It works once per test, because mkdir fails when
// the directory is there already; a test with several keys passes them in one string.
void BoardTest::add_menu_lines(const std::string& menu, const std::string& lines)
{
    std::ifstream in(VL_SOURCE_DIR "/data/menus/" + menu, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::string src = root + "/menus";
    ASSERT_EQ(mkdir(src.c_str(), 0700), 0);
    std::string cmd = "cp " VL_SOURCE_DIR "/data/menus/*.txt '" + src + "'/";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The unnamed stream is closed at the end of this statement, so the whole menu is on disk
    // before menucomp reads it.
    std::ofstream(src + "/" + menu, std::ios::binary) << text + lines;
    cmd = "'" VL_BINARY_DIR "/bin/menucomp' '" + sysfiles + "' '" + src + "'/*.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

// Writes the user from within the test process, with the board's own user code, instead of through
// a node. That code works on the current run state, so a private one that points at this board is
// put in place for the call and the former one is set again at the end. The level must fit in a
// byte, 0 to 255.
void BoardTest::add_user(const char* name, const char* password, int level, uint16_t flags)
{
    ASSERT_EQ(set_drive_root('C', root.c_str()), 0);
    static RUNSTATE state;
    init_run_state(state);
    RUNSTATE* before = set_run_state(&state);
    set_text_field(state.config.system_dir, "C:\\BBS\\SYSFILES");
    USERREC u{};
    set_text_field(u.alias, name);
    set_text_field(u.real_name, name);
    u.online_sl = u.actual_sl = static_cast<uint8_t>(level);
    u.screen_lines = 24;
    u.flags = flags;
    set_text_field(u.phone, "5550001111");
    set_text_field(u.street, "1 Main St");
    set_text_field(u.city, "Springfield");
    set_text_field(u.state, "IL");
    set_text_field(u.zip, "62701");
    set_text_field(u.birthday, "01021980");
    ASSERT_EQ(set_user_password(&u, password), 0);
    // The colons are needed: within the class the plain name finds this method and not the
    // function that stores a record.
    EXPECT_GE(::add_user(&u), 0);
    forget_user_index();
    set_run_state(before);
}

// Starts the process and returns at once; true means only that it was spawned, not that it takes
// calls. The three variables are added after the cleaning, which would have removed them. Node 0
// is started without -N.
bool BoardTest::launch_node(NODERUN& run, int node, unsigned port, const std::vector<std::string>& words)
{
    run.err_path = root + "/node" + std::to_string(node) + ".err";
    std::vector<std::string> env = clean_environment();
    env.push_back("VLNR_ROOT=" + root);
    env.push_back("VLNR_LINE=telnet 127.0.0.1:" + std::to_string(port));
    env.push_back("VELNOR_HEADLESS=1");
    std::vector<std::string> argv{VL_BINARY_DIR "/bin/vlnr"};
    if (node) argv.push_back("-N" + std::to_string(node));
    argv.insert(argv.end(), words.begin(), words.end());
    run.pid = spawn(argv, env, root, run.err_path);
    return run.pid >= 0;
}

// Polls the error output until the node names its port or ends. False with a pid of -1 means that
// it ended or never started; after a mere timeout the pid is kept, so that stop_node can still end
// the process.
bool BoardTest::start_node(NODERUN& run, int node, unsigned port, const std::vector<std::string>& words)
{
    if (!launch_node(run, node, port, words)) return false;
    bool ended = false;
    poll_real_until([&] {
        std::string err = read(run.err_path);
        size_t at = err.find("waiting for calls on telnet port ");
        if (at != std::string::npos) {
            // The notice is 33 characters long, so the number starts right behind it: "telnet port
            // 40123" gives 40123.
            run.port = static_cast<unsigned>(std::strtoul(err.c_str() + at + 33, nullptr, 10));
            return true;
        }
        ended = waitpid(run.pid, nullptr, WNOHANG) == run.pid;
        return ended;
    });
    // waitpid has already collected the process, and its number may be given to another one, so it
    // must not be signalled later.
    if (ended) run.pid = -1;
    return !ended && run.port != 0;
}

// The count is the total in the log, not the calls since the last check. The log line alone is not
// enough: prevcall.dat must also have grown to that many records before a test may read the files.
bool BoardTest::wait_logged_off(int count)
{
    return poll_real_until([&] {
        std::string log = read(sysfiles + "/log.asc");
        int seen = 0;
        for (size_t at = log.find("Logged off"); at != std::string::npos; at = log.find("Logged off", at + 1)) ++seen;
        return seen >= count && read(sysfiles + "/prevcall.dat").size() >= count * sizeof(PREVCALL);
    });
}

// A node gives the notice once when it starts and again after a call, so 2 means that the first
// call is over. The port is taken anew from the last notice, and a notice without its number yet
// is polled again.
bool BoardTest::wait_waiting(NODERUN& run, int count)
{
    const std::string notice = "waiting for calls on telnet port ";
    return poll_real_until([&] {
        std::string err = read(run.err_path);
        int seen = 0;
        size_t last = std::string::npos;
        for (size_t at = err.find(notice); at != std::string::npos; at = err.find(notice, at + 1)) {
            ++seen;
            last = at;
        }
        if (seen < count) return false;
        run.port = static_cast<unsigned>(std::strtoul(err.c_str() + last + notice.size(), nullptr, 10));
        return run.port != 0;
    });
}

void BoardTest::stop_node(NODERUN& run)
{
    // A pid of 0 or -1 would make kill signal a whole group or every process it may reach. This
    // also makes a second stop harmless.
    if (run.pid <= 0) return;
    kill(run.pid, SIGTERM);
    if (!poll_real_until([&] { return waitpid(run.pid, nullptr, WNOHANG) == run.pid; })) {
        kill(run.pid, SIGKILL);
        waitpid(run.pid, nullptr, 0);
    }
    run.pid = -1;
}

// Runs the script to its end and gives its exit code: 0 when all was seen, otherwise the step it
// stopped at, or -1 when the shell was ended by a signal. The single quotes keep the shell from
// expanding an argument, so a name such as Ann -rf $(id);x arrives unchanged.
int BoardTest::run_caller(const std::string& script, unsigned port, const std::string& transcript,
                          const std::vector<std::string>& args)
{
    std::string cmd = "expect -f '" VL_SOURCE_DIR "/tests/session/e2e/" + script + "' " + std::to_string(port) + " '" +
                      transcript + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string BoardTest::call_with_keys(const std::string& name, const std::string& password,
                                      const std::vector<std::pair<std::string, std::string>>& pairs, int* step)
{
    NODERUN node;
    *step = -1;
    EXPECT_TRUE(start_node(node, 0)) << read(node.err_path);
    if (node.pid < 0) return "";
    std::vector<std::string> args{name, password};
    for (const auto& [keys, then] : pairs) {
        args.push_back(keys);
        args.push_back(then);
    }
    std::string transcript = root + "/keys.log";
    *step = run_caller("menu_keys.exp", node.port, transcript, args);
    // Both waits come before the node is stopped, so that the logoff has been written by the time
    // a test looks at the files. They do not abort, so the node is stopped even when one fails.
    EXPECT_TRUE(wait_logged_off(1)) << read(sysfiles + "/log.asc");
    EXPECT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
    stop_node(node);
    return read(transcript);
}

std::string BoardTest::key_answer(const std::string& transcript, size_t n)
{
    // The closing signs belong to the mark, so key 1 does not match key 11. The answer runs to the
    // next line that starts with @@, or to the end for the last key; a key that was never reached
    // gives an empty text.
    std::string mark = "@@key " + std::to_string(n) + "@@\n";
    size_t from = transcript.find(mark);
    if (from == std::string::npos) return "";
    from += mark.size();
    size_t to = transcript.find("\n@@", from);
    return transcript.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

namespace {

// Waits for the child to end: its exit code, -1 after a signal or when it
// did not end within the deadline (it is then killed).
int wait_child(int pid)
{
    // waitpid with -1 would collect any child of the test, so a failed spawn is turned away here.
    if (pid <= 0) return -1;
    int status = 0;
    if (!poll_real_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::milliseconds(10),
                         std::chrono::seconds(60))) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int BoardTest::wait_node_exit(NODERUN& run)
{
    int errorlevel = wait_child(run.pid);
    // The process has been collected or killed by now, and a later stop_node must find nothing to
    // do.
    run.pid = -1;
    return errorlevel;
}

// Unlike run_caller this returns at once, for tests that act while the call is going on;
// wait_caller then collects the exit code. The exec puts expect in the place of the shell, so the
// pid is that of expect and a kill at the deadline reaches it.
int BoardTest::start_caller(const std::string& script, unsigned port, const std::string& transcript,
                            const std::vector<std::string>& args)
{
    std::string cmd = "exec expect -f '" VL_SOURCE_DIR "/tests/session/e2e/" + script + "' " + std::to_string(port) +
                      " '" + transcript + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    return spawn({"/bin/sh", "-c", cmd}, clean_environment(), root, "/dev/null");
}

int BoardTest::wait_caller(int pid) { return wait_child(pid); }

std::string BoardTest::read(const std::string& path) const
{
    // A file that is not there reads as empty, which lets the polling methods look for a log
    // before the node has made it.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<STOREDMSG> BoardTest::stored_messages(int area) const
{
    std::string base = root + "/BBS/MSGBASE/" + std::to_string(area);
    std::string idx = read(base + ".idx"), dta = read(base + ".dta");
    std::vector<STOREDMSG> out;
    // The index holds one MSGAREA and then a MSGHDR for each message; a record cut short at the
    // end is left out.
    for (size_t at = sizeof(MSGAREA); at + sizeof(MSGHDR) <= idx.size(); at += sizeof(MSGHDR)) {
        STOREDMSG m{};
        std::memcpy(&m.header, idx.data() + at, sizeof m.header);
        size_t from = static_cast<size_t>(m.header.text_offset);
        // The text runs from its offset to the next zero byte. With an offset beyond the file, or
        // no zero byte, the message is still returned, with an empty text.
        size_t end = from < dta.size() ? dta.find('\0', from) : std::string::npos;
        if (end != std::string::npos) m.text = dta.substr(from, end - from);
        out.push_back(m);
    }
    return out;
}

std::vector<USERREC> BoardTest::users() const
{
    std::string bytes = read(sysfiles + "/USERREC");
    // The place in the vector is the record's place in the file, and the division drops an
    // incomplete last record.
    std::vector<USERREC> out(bytes.size() / sizeof(USERREC));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(USERREC));
    return out;
}

namespace {

void walk(const std::string& dir, std::vector<std::string>* into)
{
    // The directory itself comes before its contents, and is listed even when it cannot be opened.
    // The order within it is that of readdir, so it is not sorted.
    into->push_back(dir);
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        struct stat st {};
        // lstat does not follow links, so a link is listed as a path and cannot lead the walk
        // round in a circle. An entry that has vanished since readdir is skipped.
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            walk(path, into);
        else
            into->push_back(path);
    }
    closedir(d);
}

}  // namespace

std::vector<std::string> tree_paths(const std::string& dir)
{
    std::vector<std::string> all;
    walk(dir, &all);
    return all;
}

// Draws the bytes on a terminal of 25 rows and 80 columns and returns what stands there at the
// end: 25 rows, without trailing spaces. Text that was cleared or scrolled off is not in it;
// screens_rows keeps what a clear would wipe.
std::vector<std::string> screen_rows(const std::string& bytes)
{
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    std::string fed = with_dec_save_restore(bytes);
    vterm_input_write(vt, fed.data(), fed.size());
    std::vector<std::string> rows;
    for (int r = 0; r < 25; ++r) {
        // A character takes up to 4 bytes in UTF-8, so a row of 80 needs 320.
        char text[4 * 80 + 1];
        VTermRect rect{r, r + 1, 0, 80};
        size_t n = vterm_screen_get_text(screen, text, sizeof text - 1, rect);
        std::string row(text, n);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        rows.push_back(row);
    }
    vterm_free(vt);
    return rows;
}

std::vector<int> row_colours(const std::string& bytes, int row)
{
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    vterm_input_write(vt, bytes.data(), bytes.size());
    std::vector<int> out;
    for (int c = 0; c < 80; ++c) {
        VTermScreenCell cell{};
        VTermPos pos{row, c};
        vterm_screen_get_cell(screen, pos, &cell);
        int colour = -1;
        // Bold counts as the bright half of the palette: red is 1, and bold red is 1 + 8 = 9.
        if (VTERM_COLOR_IS_INDEXED(&cell.fg)) colour = cell.fg.indexed.idx + (cell.attrs.bold ? 8 : 0);
        // A default colour can carry an index as well, so this test comes last and overrides it.
        if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) colour = -1;
        out.push_back(colour);
    }
    vterm_free(vt);
    return out;
}

std::vector<std::string> screens_rows(const std::string& bytes)
{
    std::vector<std::string> rows;
    for (size_t from = 0; from < bytes.size();) {
        // The search starts one byte on, because each part after the first begins with the very
        // clear it was split at. "A", a clear and "B" thus give two parts, drawn on separate
        // terminals, and the rows A and B.
        size_t to = bytes.find("\x1b[2J", from + 1);
        if (to == std::string::npos) to = bytes.size();
        for (std::string& r : screen_rows(bytes.substr(from, to - from)))
            if (!r.empty()) rows.push_back(r);
        from = to;
    }
    return rows;
}

// Part of a row is enough: "ALPHA.TXT 6 bytes" is also found in "ALPHA.TXT 6 bytes (kept)".
bool has_row(const std::vector<std::string>& rows, const std::string& text)
{
    for (const std::string& r : rows)
        if (r.find(text) != std::string::npos) return true;
    return false;
}

std::string joined(const std::vector<std::string>& rows)
{
    std::string out;
    for (const std::string& r : rows) out += r + "\n";
    return out;
}
