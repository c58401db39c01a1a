// Arguments reach the child as given, shells only for sysop command lines,
// and redirections in the child only.
#include "platform/swap/shell_command.h"
#include "platform/swap/swap_exec.h"
#include "swap_test_util.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each NUL ends one piece, so empty arguments are kept: "a", NUL, NUL gives "a" and "". Text after
// the last NUL is dropped.
std::vector<std::string> split_nul(const std::string& s)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\0') {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

// Runs the test from inside the temporary directory, so command lines with
// relative names stay within the DOS command-tail length.
struct CWDGUARD {
    char saved[4096];
    explicit CWDGUARD(const std::string& dir)
    {
        // An empty saved path means the old directory is unknown, and the destructor then does not
        // try to go back.
        if (!getcwd(saved, sizeof saved)) saved[0] = 0;
        if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "chdir";
    }
    // Runs even when a failed ASSERT returns early from the test, so the tests after it do not
    // inherit the temporary directory.
    ~CWDGUARD()
    {
        if (saved[0] && chdir(saved) != 0) ADD_FAILURE() << "chdir back";
    }
};

}  // namespace

TEST_F(SwapTest, HostileArgumentsArriveAsSingleWordsAndRunNothing)
{
    CWDGUARD in_dir(dir.path);
    // A relative name: if a shell did run one of the touch commands, the file would appear in the
    // child's current directory, which is also where file_exists looks.
    std::string pwned = "pwned";
    std::string out = dir.file("args.out");
    std::string prog = dir.file("echoargs");
    // NUL is the one byte an argument cannot contain, so blanks, tabs and quotes inside the
    // arguments cannot be mistaken for separators. "$@" leaves out argument zero, which is why the
    // result is compared with args alone.
    write_script(prog, "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + out + "'");
    std::vector<std::string> args = {
        "two words",
        "it's \"quoted\"",
        "a;b; touch " + pwned,
        "$(touch " + pwned + ")",
        "`touch " + pwned + "`",
        "-rf",
        "--help",
        "*",
        "",
        "tab\there",
        "x > " + pwned,
        "| touch " + pwned,
    };
    // The array only borrows the strings of prog and args, so both must stay unchanged until the
    // last swap_exec call.
    std::vector<const char*> argv{prog.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    for (int flags : {0, SWAPF_XMS}) {
        EXPECT_EQ(swap_exec(prog.c_str(), argv.data(), swap_path.c_str(), flags), 0);
        EXPECT_EQ(split_nul(read_file(out)), args);
        EXPECT_FALSE(file_exists(pwned));
    }
}

TEST_F(SwapTest, ArgumentZeroIsWhatTheCallerGives)
{
    std::string out = dir.file("name.out");
    std::string prog = dir.file("name");
    write_script(prog, "printf '%s' \"$0\" > '" + out + "'");
    const char* argv[] = {prog.c_str(), nullptr};
    EXPECT_EQ(swap_exec(prog.c_str(), argv, swap_path.c_str(), 0), 0);
    EXPECT_EQ(read_file(out), prog);
}

TEST(ShellCommand, ValuesAreSingleQuoted)
{
    char line[128] = "echo ";
    ASSERT_EQ(append_shell_quoted(line, sizeof line, "it's $(x);`y`"), 0);
    // Nothing can be escaped inside single quotes, so the apostrophe closes the quoted part,
    // follows as \' and opens a new one. The other special characters need no treatment there.
    EXPECT_STREQ(line, "echo 'it'\\''s $(x);`y`'");
    char tiny[8] = "ab";
    // With its quotes the value takes 7 characters; 2 are already in the line and the terminator
    // needs 1, which makes 10 for a buffer of 8. A failed append must leave the line as it was,
    // without a half-open quote.
    EXPECT_EQ(append_shell_quoted(tiny, sizeof tiny, "12345"), -1);
    EXPECT_STREQ(tiny, "ab");
}

TEST_F(SwapTest, SysopCommandLineRunsThroughTheShellWithQuotedValues)
{
    unsetenv("COMSPEC");
    EXPECT_STREQ(get_command_shell(), "/bin/sh");
    CWDGUARD in_dir(dir.path);
    std::string pwned = "pwned";
    std::string out = "shell.out";
    std::string value = "Joe's $(touch " + pwned + "); `touch " + pwned + "` -n";
    char line[512] = "printf '%s' ";
    ASSERT_EQ(append_shell_quoted(line, sizeof line, value.c_str()), 0);
    // The redirection sign stays outside the quotes so that the shell acts on it, while the value
    // before it and the file name after it are plain text to the shell.
    strcat(line, " > ");
    ASSERT_EQ(append_shell_quoted(line, sizeof line, out.c_str()), 0);
    EXPECT_EQ(swap_exec_shell(line, swap_path.c_str(), 0), 0);
    EXPECT_EQ(read_file(out), value);
    EXPECT_FALSE(file_exists(pwned));
}

TEST_F(SwapTest, ComspecNamesTheShell)
{
    std::string out = dir.file("o");
    std::string shell = dir.file("myshell");
    write_script(shell, "printf '%s|%s' \"$1\" \"$2\" > '" + out + "'");
    setenv("COMSPEC", shell.c_str(), 1);
    EXPECT_EQ(std::string(get_command_shell()), shell);
    // This shell only records its arguments and ends with the status of printf, so the result is
    // 0. The same line gives 3 further down, once COMSPEC is gone and a real shell runs it.
    EXPECT_EQ(swap_exec_shell("exit 3", swap_path.c_str(), 0), 0);
    EXPECT_EQ(read_file(out), "-c|exit 3");
    unsetenv("COMSPEC");
    EXPECT_EQ(swap_exec_shell("exit 3", swap_path.c_str(), 0), 3);
}

TEST_F(SwapTest, RedirectionHappensInTheChildOnly)
{
    struct stat before {
    }, after{};
    ASSERT_EQ(fstat(1, &before), 0);
    std::string out = dir.file("CHILD.OUT");
    std::string in = dir.file("child.in");
    {
        FILE* f = fopen(in.c_str(), "w");
        fputs("from stdin\n", f);
        // Closing flushes the buffered text, which must be on disk before the child opens the file
        // as its input.
        fclose(f);
    }
    std::string prog = dir.file("talk");
    write_script(prog, "read line; echo \"got $line\"; echo oops >&2");
    SWAPCHILD child = make_swap_child(nullptr);
    const char* argv[] = {prog.c_str(), nullptr};
    child.argv = argv;
    child.stdin_path = in.c_str();
    child.stdout_path = out.c_str();
    // Both streams name the same file, and both lines are expected in it, in order. Two
    // independent openings, each writing from its own position at the start, would overwrite each
    // other.
    child.stderr_path = out.c_str();
    EXPECT_EQ(swap_exec_child(prog.c_str(), &child, swap_path.c_str(), 0), 0);
    EXPECT_EQ(read_file(out), "got from stdin\noops\n");
    child.append_output = 1;
    // Without a path for stderr the second "oops" does not go to the file, so appending adds just
    // the one line from stdout.
    child.stderr_path = nullptr;
    EXPECT_EQ(swap_exec_child(prog.c_str(), &child, swap_path.c_str(), 0), 0);
    EXPECT_EQ(read_file(out), "got from stdin\noops\ngot from stdin\n");
    ASSERT_EQ(fstat(1, &after), 0);
    // The same inode and device show that descriptor 1 of this process still refers to the file it
    // had before the two children ran.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_dev, after.st_dev);
}

TEST_F(SwapTest, ChildWorkDirectoryIsSetInTheChild)
{
    char cwd_before[4096];
    ASSERT_NE(getcwd(cwd_before, sizeof cwd_before), nullptr);
    std::string out = dir.file("where");
    std::string prog = dir.file("pwdprog");
    write_script(prog, "pwd > '" + out + "'");
    SWAPCHILD child = make_swap_child(nullptr);
    const char* argv[] = {prog.c_str(), nullptr};
    child.argv = argv;
    child.work_dir = dir.path.c_str();
    EXPECT_EQ(swap_exec_child(prog.c_str(), &child, swap_path.c_str(), 0), 0);
    EXPECT_EQ(read_file(out), dir.path + "\n");
    char cwd_after[4096];
    ASSERT_NE(getcwd(cwd_after, sizeof cwd_after), nullptr);
    // The child changed its directory and this process did not, so relative names used after the
    // call keep their meaning.
    EXPECT_STREQ(cwd_before, cwd_after);
}
