// A copy started from the shell of a swapped-out copy refuses to start.
#include "platform/swap/resident_copy.h"
#include "platform/swap/swap_exec.h"
#include "swap_test_util.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const std::string PROBE = std::string(VL_BINARY_DIR) + "/bin/swap_probe";

}  // namespace

// The script plays the command shell of a swapped-out copy, and the probe it starts inherits that
// copy's marker in VLNRSWAP. The probe exits with 0 whether it starts or refuses, so only the text
// it leaves in the file tells the two apart.
TEST_F(SwapTest, SecondCopyStartedFromTheChildRefusesToStart)
{
    std::string out = dir.file("probe.out");
    std::string shell = dir.file("shell");
    write_script(shell, "'" + PROBE + "' > '" + out + "'");
    EXPECT_EQ(swap_exec(shell.c_str(), nullptr, swap_path.c_str(), 0), 0);
    EXPECT_EQ(read_file(out), "Velnor is already running. Type 'EXIT' to return.\n");
}

TEST_F(SwapTest, OtherSwapNamesAndDeadCopiesDoNotCount)
{
    std::string out = dir.file("probe.out");
    std::string shell = dir.file("shell");
    write_script(shell, "'" + PROBE + "' > '" + out + "'");
    // The two halves of the check fail separately here: this running copy is alive but has another
    // name, while the marker set below has the right name but no process behind it.
    set_swap_name("VLMAIL");
    // A marker left by a copy that is gone (process ids do not reach this).
    setenv("VLNRSWAP", "2147483000:VELNOR  ", 1);
    EXPECT_EQ(swap_exec(shell.c_str(), nullptr, swap_path.c_str(), 0), 0);
    EXPECT_EQ(read_file(out), "started\n");
    unsetenv("VLNRSWAP");
}

TEST_F(SwapTest, MarkerListsEveryCopyAbove)
{
    set_swap_name("VLMAIL");
    setenv("VLNRSWAP", "1:VELNOR  ", 1);
    char marker[256];
    ASSERT_EQ(build_swap_marker(marker, sizeof marker), 0);
    // Names are padded with blanks to eight characters and entries are joined by a semicolon, the
    // newest last.
    EXPECT_EQ(std::string(marker), "1:VELNOR  ;" + std::to_string(getpid()) + ":VLMAIL  ");
    unsetenv("VLNRSWAP");
    EXPECT_EQ(find_resident_copy(), 0);
    setenv("VLNRSWAP", (std::to_string(getpid()) + ":VELNOR  ").c_str(), 1);
    EXPECT_EQ(find_resident_copy(), 0);  // this process itself is not "above"
    // Each piece is malformed in its own way: no colon, empty, a bare colon, a process id that is
    // not a number, and a number without a name.
    setenv("VLNRSWAP", "garbage;;:;x:y;1", 1);
    EXPECT_EQ(find_resident_copy(), 0);
    unsetenv("VLNRSWAP");
}

TEST_F(SwapTest, ProbeStartsWhenNothingIsSwappedOut)
{
    std::string cmd = "'" + PROBE + "' > '" + dir.file("o") + "'";
    unsetenv("VLNRSWAP");
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(read_file(dir.file("o")), "started\n");
}
