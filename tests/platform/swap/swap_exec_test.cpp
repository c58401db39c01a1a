// Exit codes, start failures, the program search and the child's environment.
#include "platform/swap/program_search.h"
#include "platform/swap/swap_exec.h"
#include "swap_test_util.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST_F(SwapTest, ExitCodeComesBackAsErrorlevel)
{
    // The values above 127 make sure that a high exit code is not taken for a negative number or
    // for death by a signal; 255 is the highest a process can hand back.
    for (int code : {0, 1, 7, 200, 255}) {
        std::string prog = dir.file("door" + std::to_string(code));
        write_script(prog, "exit " + std::to_string(code));
        EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), code);
        EXPECT_EQ(get_swap_error(), SWAPERR_NONE);
        EXPECT_TRUE(pattern_intact());
    }
}

TEST_F(SwapTest, MissingProgramGivesDosErrorTwoAndImageIsBack)
{
    // Disk, XMS and EMS each bring the image back by another route, so a failed start is tried
    // with each of them.
    for (int flags : {0, SWAPF_XMS, SWAPF_EMS}) {
        std::string prog = dir.file("NOSUCH.EXE");
        EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), flags), 2);
        EXPECT_EQ(get_swap_error(), SWAPERR_NOT_STARTED);
        EXPECT_TRUE(pattern_intact());
        EXPECT_FALSE(file_exists(swap_path));
    }
    EXPECT_EQ(swap_exec("no-such-program-anywhere", nullptr, swap_path.c_str(), 0), 2);
    std::string in_missing_dir = dir.file("nodir/DOOR.EXE");
    // Here the directory itself is missing, which DOS tells apart as error 3, path not found. A
    // missing file in an existing directory, or a bare name found nowhere, is error 2.
    EXPECT_EQ(swap_exec(in_missing_dir.c_str(), nullptr, swap_path.c_str(), 0), 3);
}

TEST_F(SwapTest, FileThatCannotRunGivesAccessDenied)
{
    std::string prog = dir.file("plain.exe");
    write_script(prog, "exit 0");
    // Takes away the execute bits that write_script set. Without any such bit not even root may
    // run the file, so the result does not depend on the user running the test.
    chmod(prog.c_str(), 0644);
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), 5);
    EXPECT_TRUE(pattern_intact());
}

TEST_F(SwapTest, ProgramNamesAreFoundAsDosFindsThem)
{
    write_script(dir.file("Door.exe"), "exit 11");
    write_script(dir.file("tool"), "exit 12");
    write_script(dir.file("BATCH.COM"), "exit 13");
    char found[4096];
    struct CASE {
        const char* name;
        const char* file;
    };
    // The pairs cover a missing extension, a different case, and an .EXE in the name when the file
    // on disk has no extension at all.
    for (CASE c : {CASE{"DOOR", "Door.exe"}, CASE{"door.EXE", "Door.exe"}, CASE{"TOOL.EXE", "tool"},
                   CASE{"Tool", "tool"}, CASE{"batch", "BATCH.COM"}}) {
        std::string with_dir = dir.path + "/" + c.name;
        ASSERT_EQ(locate_program(with_dir.c_str(), found, sizeof found), 0) << c.name;
        EXPECT_EQ(std::string(found), dir.file(c.file)) << c.name;
    }
    // A bare name: the current directory first, then PATH.
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    // The directory that does not exist comes first to show that the search passes over it. The
    // old PATH is put back before the last check, which therefore no longer finds the tool and
    // expects 2.
    setenv("PATH", (std::string("/nonexistent:") + dir.path + ":" + old_path).c_str(), 1);
    EXPECT_EQ(swap_exec("DOOR", nullptr, swap_path.c_str(), 0), 11);
    EXPECT_EQ(swap_exec("tool.exe", nullptr, swap_path.c_str(), 0), 12);
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(locate_program("tool", found, sizeof found), 2);
}

TEST_F(SwapTest, ChildSeesVariablesSetWhileRunning)
{
    setenv("VLNRRUN", "C:\\VELNOR\\CONFIG.DAT 2", 1);
    setenv("DOOR_NOTE", "set at run time", 1);
    std::string out = dir.file("env.out");
    std::string prog = dir.file("show");
    // The values are arguments of printf, not part of its format, so the backslashes in the path
    // are printed unchanged.
    write_script(prog, "printf '%s|%s' \"$VLNRRUN\" \"$DOOR_NOTE\" > '" + out + "'");
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), 0);
    EXPECT_EQ(read_file(out), "C:\\VELNOR\\CONFIG.DAT 2|set at run time");
    unsetenv("DOOR_NOTE");
}

TEST_F(SwapTest, CompanionBuildGivesTheStartupEnvironment)
{
    unsetenv("LATE_NOTE");
    // The choice of environment stays in force from call to call. The same script therefore runs
    // twice, once under each choice, and switching back also keeps the later tests on the current
    // variables.
    swap_use_startup_environment();
    setenv("LATE_NOTE", "too late", 1);
    std::string out = dir.file("env.out");
    std::string prog = dir.file("show");
    write_script(prog, "printf '[%s]' \"$LATE_NOTE\" > '" + out + "'");
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), 0);
    EXPECT_EQ(read_file(out), "[]");
    swap_use_current_environment();
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), 0);
    EXPECT_EQ(read_file(out), "[too late]");
    unsetenv("LATE_NOTE");
}

TEST_F(SwapTest, SignalIsAFailure)
{
    std::string prog = dir.file("dies");
    // $$ is the process id of the script's own shell, so the child ends itself by a signal and has
    // no exit code. The call returns -1, and the signal number has to be asked for separately.
    write_script(prog, "kill -TERM $$");
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), -1);
    EXPECT_EQ(get_swap_error(), SWAPERR_CHILD_SIGNAL);
    EXPECT_EQ(get_swap_child_signal(), SIGTERM);
    EXPECT_TRUE(pattern_intact());
    EXPECT_FALSE(file_exists(swap_path));
}

TEST_F(SwapTest, OverlongCommandTailFailsInsteadOfBeingCut)
{
    std::string prog = dir.file("door");
    write_script(prog, "exit 0");
    // This is the first length that is refused; 126 characters still pass. A tail cut to fit would
    // start the program with an argument the caller never gave.
    std::string long_arg(127, 'x');
    const char* argv[] = {prog.c_str(), long_arg.c_str(), nullptr};
    EXPECT_EQ(swap_exec(prog.c_str(), argv, swap_path.c_str(), 0), -1);
    std::string fits(126, 'x');
    argv[1] = fits.c_str();
    EXPECT_EQ(swap_exec(prog.c_str(), argv, swap_path.c_str(), 0), 0);
}

TEST_F(SwapTest, ResidentSpawnKeepsTheStateAndStillMarksTheCopy)
{
    std::string out = dir.file("o");
    std::string shell = dir.file("shell");
    std::string probe = std::string(VL_BINARY_DIR) + "/bin/swap_probe";
    // The script leaves with 1 if it finds a swap file, so the 6 expected below proves that none
    // was made. The probe's refusal proves that the marker was set all the same.
    write_script(shell, "test -e '" + swap_path + "' && exit 1\n'" + probe + "' > '" + out + "'\nexit 6");
    const char* argv[] = {shell.c_str(), nullptr};
    SWAPCHILD child = make_swap_child(argv);
    EXPECT_EQ(spawn_child(shell.c_str(), &child), 6);
    EXPECT_EQ(read_file(out), "Velnor is already running. Type 'EXIT' to return.\n");
    EXPECT_TRUE(pattern_intact());
    // The argument list still names the existing shell script, so the 2 shows that the program to
    // start is taken from the first parameter.
    EXPECT_EQ(spawn_child(dir.file("none").c_str(), &child), 2);
}
