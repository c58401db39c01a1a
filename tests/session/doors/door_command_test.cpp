// Door command lines: the codes, the word prefixes, the program found.
#include "session/doors/door_command.h"
#include "tests/session/doors/door_call.h"

namespace {

// Tests of build_door_command, which turns a sysop's command line into the argument list of a
// door. Each test sets up the caller or the configuration, builds into the shared cmd, and
// compares the arguments or the return value: negative for failure, else the door flags found in
// the line.
class DoorCommandLine : public DoorCall {
protected:
    DOORCOMMAND cmd;

    // The arguments after the program, as the door would get them.
    std::vector<std::string> arguments(const char* line, int* flags = nullptr)
    {
        // "one" and "two" are what %1 and %2 stand for.
        int f = build_door_command(test_door.c_str(), line, 0, "one", "two", &cmd);
        if (flags) *flags = f;
        // A failure becomes a one-word list, so that tests can compare it like any other result.
        if (f < 0) return {"failed"};
        return std::vector<std::string>(cmd.argv.begin() + 1, cmd.argv.end());
    }
};

using WORDS = std::vector<std::string>;

}  // namespace

TEST_F(DoorCommandLine, CodesBecomeTheCallersData)
{
    state.node_number = 2;
    state.config.port = 1;
    // The port is counted from 0 in the configuration and from 1 for the door: port 1 gives %P as
    // 2. The alias is split at its space.
    EXPECT_EQ(arguments("%F %L %N %P %B"), (WORDS{"Smith", "Jones", "2", "2", "2400"}));
    EXPECT_EQ(arguments("%G0 %g2 100%% %X %1 %2"), (WORDS{"1", "0", "100%", "one", "two"}));
    // 3600 seconds of time limit, none of it used, is 60 minutes.
    EXPECT_EQ(arguments("%T"), WORDS{"60"});
    EXPECT_EQ(arguments("-n%N,%F"), WORDS{"-n2,Smith"});
    set_text_field(state.session.user.alias, "Single");
    // A one-word alias leaves %L empty, but the brackets around it still make an argument.
    EXPECT_EQ(arguments("%F [%L]"), (WORDS{"Single", "[]"}));
}

TEST_F(DoorCommandLine, PathsAreTheHostsOwn)
{
    set_text_field(state.runopts.config_path, "C:\\CONFIG.DAT");
    EXPECT_EQ(arguments("%C %D5"), (WORDS{root + "/CONFIG.DAT", root + "/TEMP"}));
    // Written by the sysop, or given as the first or second text.
    EXPECT_EQ(build_door_command(test_door.c_str(), "C:\\TEMP\\GAME.DAT -x %1", 0, "C:\\NODES\\LIST", nullptr, &cmd),
              0);
    EXPECT_EQ(std::vector<std::string>(cmd.argv.begin() + 1, cmd.argv.end()),
              (WORDS{root + "/TEMP/GAME.DAT", "-x", root + "/NODES/LIST"}));
}

TEST_F(DoorCommandLine, FlagCodesStandForNothing)
{
    int flags = 0;
    EXPECT_EQ(arguments("%! %# %$ %H %M x", &flags), WORDS{"x"});
    // The codes leave no empty arguments behind; they come back or-ed together as the return
    // value.
    EXPECT_EQ(flags, DOORF_GIVE_TIME | DOORF_CLEAR_PAGE | DOORF_NO_CHDIR | DOORF_KEEP_PORT | DOORF_NO_SWAP);
}

TEST_F(DoorCommandLine, WordsForRemoteOrLocalCallsOnly)
{
    // A ^ keeps its word on a remote call, a + on a local one; doubled, the sign is plain text.
    EXPECT_EQ(arguments("^%B +LOCAL ^^x ++y"), (WORDS{"2400", "^x", "+y"}));
    set_local_call();
    EXPECT_EQ(arguments("^%B +LOCAL"), WORDS{"LOCAL"});
    state.session.mode &= uint16_t(~MODE_LOCAL);
    state.config.flags = CFGF_PASS_LOCKED_RATE;
    state.config.flags2 = CFGF2_LOCKED_PORT;
    EXPECT_EQ(arguments("%B"), WORDS{"38400"});
}

TEST_F(DoorCommandLine, TheProgramIsFoundOrTheLineFails)
{
    EXPECT_EQ(build_door_command("C:\\NOSUCH", "", 0, nullptr, nullptr, &cmd), -1);
    EXPECT_EQ(build_door_command("C:\\NOSUCH.EXE", "", 0, nullptr, nullptr, &cmd), -1);
    put("RUN.SH", "exit 0\n");
    EXPECT_EQ(build_door_command("C:\\RUN.SH", "a", RUNF_EXE_ONLY, nullptr, nullptr, &cmd), -1);
    ASSERT_EQ(build_door_command("C:\\RUN.SH", "a", 0, nullptr, nullptr, &cmd), 0);
    // A script is not run directly: argv starts with the program that runs it, then comes the
    // script's own path.
    EXPECT_EQ(cmd.argv, (WORDS{cmd.program, root + "/RUN.SH", "a"}));
    EXPECT_EQ(cmd.work_dir, root + "/");
    EXPECT_EQ(arguments(std::string(DOOR_TAIL_MAX, 'x').c_str()), WORDS{std::string(DOOR_TAIL_MAX, 'x')});
    // One character over the limit fails the whole line; it is not cut to fit.
    EXPECT_EQ(arguments(std::string(DOOR_TAIL_MAX + 1, 'x').c_str()), WORDS{"failed"});
    EXPECT_EQ(arguments("%S\"unclosed"), WORDS{"failed"});
}
