// Doors run by the program runner on the caller's line: what the caller sees,
// the errorlevel, RETURN.INF, the door data files, the door lock.
#include <sys/stat.h>

#include <cstring>

#include "layouts/doorstat.h"
#include "platform/host/host_shutdown.h"
#include "session/doors/door_command.h"
#include "session/doors/door_lock.h"
#include "session/doors/door_runner.h"
#include "session/providers/program_runner.h"
#include "tests/session/doors/door_call.h"
#include "tests/session/doors/door_checks.h"
#include "tests/support/holder_process.h"
#include "tests/support/real_wait.h"

namespace {

// Runs door programs and batch files through run_command and run_program, then checks what they
// leave behind: the return value, the bytes sent to the caller, the session record and the files
// on disk. A test prepares the session, files and caller input first, because the call comes back
// only when the door is over. The session goes to the door as RETURN.INF in its temporary
// directory, and permitted changes are merged back from it afterwards. A finished door gives its
// errorlevel, a command that cannot run gives -1, and a door held by another node gives -2.
class DoorRunner : public DoorCall {};

}  // namespace

TEST_F(DoorRunner, TheCallerSeesTheDoorAndItsErrorlevelComesBack)
{
    // The test door exits with the number after its verb, so a 7 can only have come from the
    // program itself, not from a default of 0.
    EXPECT_EQ(program_runner().run_command(door("show 7").c_str(), 0), 7);
    std::string seen = sent();
    EXPECT_NE(seen.find("Hello from the test door\r\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Bye from the test door\r\n"), std::string::npos) << seen;
    EXPECT_EQ(get_activity(), ACT_MENU);
}

TEST_F(DoorRunner, WhatTheCallerTypesReachesTheDoor)
{
    // The script waits for the door's own prompt before typing, so the line arrives when it is the
    // door that must read it.
    play("expect Type a line: \nsend hello door\r\n");
    EXPECT_EQ(run_command(door("echo 0").c_str(), 0), 0);
    EXPECT_NE(sent().find("GOT hello door\r\n"), std::string::npos);
}

TEST_F(DoorRunner, HostileAliasesReachTheDoorAsOneArgumentUnchanged)
{
    const char* aliases[] = {
        "-rf $(touch pwned); echo 'x' `id`",
        "Bob ; rm -rf /",
        "\"Quoted\" 'single'",
        "--help  two  blanks",
    };
    for (const char* alias : aliases) {
        set_text_field(state.session.user.alias, alias);
        EXPECT_EQ(run_command(door("show 0 %F %L").c_str(), 0), 0);
        std::string a = alias;
        // The alias splits at its first blank and loses only that one: "--help  two  blanks"
        // becomes "--help" for %F and " two  blanks" for %L, with the second blank kept.
        std::string first = a.substr(0, a.find(' '));
        std::string rest = a.substr(a.find(' ') + 1);
        std::string seen = sent();
        EXPECT_NE(seen.find("[" + first + "]\r\n[" + rest + "]\r\n"), std::string::npos) << alias << "\n" << seen;
    }
    // A shell that expanded the alias would have created this file in its working directory, so
    // both the temporary directory and the main one are searched.
    EXPECT_FALSE(exists("TEMP/pwned"));
    EXPECT_FALSE(exists("pwned"));
}

TEST_F(DoorRunner, ABatchFileRunsThroughTheShellWithItsArgumentsApart)
{
    // The shell's printf repeats its format for each argument, so every bracketed line shows
    // exactly one argument as the batch file received it.
    put("HOOK.bat", "printf '[%s]\\r\\n' \"$@\"\n");
    // The first blank falls inside the $(...), so the batch file gets the halves "$(touch" and
    // "pwned) x" as plain text.
    set_text_field(state.session.user.alias, "$(touch pwned) x");
    EXPECT_EQ(run_command("C:\\HOOK %F %L", 0), 0);
    EXPECT_NE(sent().find("[$(touch]\r\n[pwned) x]\r\n"), std::string::npos);
    EXPECT_FALSE(exists("pwned"));
    // Programs only: a batch file does not run.
    EXPECT_EQ(run_command("C:\\HOOK %F", RUNF_EXE_ONLY), -1);
}

TEST_F(DoorRunner, AFileNameStartingWithADashGetsDotSlash)
{
    // A program would take "-evil.zip" for an option, while "./-evil.zip" names the same file. A
    // name without the dash passes unchanged.
    EXPECT_EQ(run_program(0, test_door.c_str(), "%D5 show 0 %1 %2", "-evil.zip", "plain.zip"), 0);
    EXPECT_NE(sent().find("[./-evil.zip]\r\n[plain.zip]\r\n"), std::string::npos);
}

TEST_F(DoorRunner, AnOverLongCommandLineFailsInsteadOfBeingCut)
{
    // Numbered prompts show their number in place of their wording, which lets shown_prompts() be
    // compared with prompt constants.
    load_numbered_prompts();
    // A shortened line would still start the door with fewer x's, so the missing greeting matters
    // as much as the -1.
    std::string args = "%D5 show 0 " + std::string(120, 'x');
    EXPECT_EQ(run_program(0, test_door.c_str(), args.c_str(), nullptr, nullptr), -1);
    std::string seen = sent();
    EXPECT_EQ(seen.find("Hello from the test door"), std::string::npos);
    EXPECT_EQ(shown_prompts(), std::vector<int>{PROMPT_READ_ERROR});
}

TEST_F(DoorRunner, AMissingProgramFailsWithReadError)
{
    load_numbered_prompts();
    EXPECT_EQ(run_command("C:\\NOSUCH.EXE %N", 0), -1);
    EXPECT_EQ(shown_prompts(), std::vector<int>{PROMPT_READ_ERROR});
}

TEST_F(DoorRunner, ReturnInfKeepsWhatTheDoorMayChangeAndNothingElse)
{
    // Known starting values make the merge traceable: money must go from 10 to 110, while
    // file_area must still be 7 although the door handed back another value.
    state.session.user.money = 10;
    state.session.file_area = 7;
    SESSION before = state.session;
    EXPECT_EQ(run_command(door("return 0").c_str(), 0), 0);
    const SESSION& s = state.session;
    EXPECT_EQ(s.user.money, 110u);
    EXPECT_EQ(s.user.time_today, 77u);
    EXPECT_TRUE(s.user.flags & USERF_EXPERT);
    EXPECT_EQ(s.vars[0], 42);
    EXPECT_EQ(s.msg_area, 12);
    // These fields are compared with the copy taken before the run, since a door must not change
    // who the caller is or what security level he has.
    EXPECT_EQ(s.record_index, before.record_index);
    EXPECT_EQ(s.user.user_number, before.user.user_number);
    EXPECT_EQ(s.user.online_sl, before.user.online_sl);
    EXPECT_EQ(s.user.actual_sl, before.user.actual_sl);
    EXPECT_STREQ(s.user.alias, before.user.alias);
    EXPECT_FALSE(s.user.flags & USERF_DELETED);
    EXPECT_EQ(s.file_area, 7);
    EXPECT_EQ(s.user.screen_lines, 24);
    EXPECT_FALSE(exists("TEMP/return.inf"));
    // An out-of-range field is refused by itself and logged; the good changes from the same record
    // are still kept.
    EXPECT_NE(file("errorlog.asc").find("file_area out of range"), std::string::npos);
}

TEST_F(DoorRunner, ADoorThatDeletesReturnInfLeavesTheSessionAsItWas)
{
    put("GONE.bat", "rm -f \"$1/return.inf\"\n");
    // The record is compared byte by byte, so a change to any field would show, not only to the
    // ones a test thinks of.
    SESSION before = state.session;
    EXPECT_EQ(run_command("C:\\GONE %D5", 0), 0);
    EXPECT_EQ(std::memcmp(&before, &state.session, sizeof before), 0);
}

TEST_F(DoorRunner, ReturnInfIsOwnerOnlyAndHoldsNoPasswordHash)
{
    // A hash of nonzero bytes is needed here: with an empty one, the zeros found in the door's
    // copy would prove nothing.
    std::memset(state.session.user.pw_hash, 0xAB, sizeof state.session.user.pw_hash);
    state.session.user.pw_hash_version = PW_HASH_ARGON2ID_V1;
    // RETURN.INF is deleted after the door ends, so the batch file has to copy it and note its
    // mode while it is still running.
    put("PEEK.bat", "cp \"$1/return.inf\" \"$1/peek\"; stat -c %a \"$1/return.inf\" > \"$1/mode\"\n");
    EXPECT_EQ(run_command("C:\\PEEK %D5", 0), 0);
    EXPECT_EQ(temp_file("mode"), "600\n");
    std::string peek = temp_file("peek");
    // The size must match before the memcpy below, which would otherwise read past the end of a
    // short copy.
    ASSERT_EQ(peek.size(), sizeof(SESSION));
    SESSION handed;
    std::memcpy(&handed, peek.data(), sizeof handed);
    EXPECT_EQ(handed.user.pw_hash_version, PW_HASH_NONE);
    for (uint8_t b : handed.user.pw_hash) EXPECT_EQ(b, 0);
    // The node's own copy keeps it.
    EXPECT_EQ(state.session.user.pw_hash[0], 0xAB);
}

TEST_F(DoorRunner, ADoorThatEndsTheCallLogsTheCallerOff)
{
    // Ending the call is not an error of the door: the errorlevel is still 0, and the logoff shows
    // only in the session and the caller log.
    EXPECT_EQ(run_command(door("logoff 0").c_str(), 0), 0);
    EXPECT_EQ(state.session.logged_off, 1);
    std::vector<std::string> log = caller_log();
    bool seen = false;
    for (const std::string& l : log) seen = seen || l.find("logged off in door") != std::string::npos;
    EXPECT_TRUE(seen);
}

TEST_F(DoorRunner, DoorDataFilesAreMadeForTheDoorAndDeletedAfterIt)
{
    // Each line after OPENFILE writes one line of the data file, in this order.
    put("doorfmts.txt", ":TEST\r\nOPENFILE:TEST.DAT\r\nUSERFULL\r\nNODE\r\nPASSWORD\r\n");
    state.node_number = 2;
    EXPECT_EQ(run_command(door("show 0 %S\"5:\\TEST\"").c_str(), 0), 0);
    // The name and node number are followed by an empty line: the PASSWORD entry keeps its place
    // in the file but gives nothing away. The copy is read because the data file itself is gone by
    // now.
    EXPECT_EQ(temp_file("TEST.DAT.copy"), "Smith Jones\r\n2\r\n\r\n");
    EXPECT_FALSE(exists("TEMP/TEST.DAT"));
}

TEST_F(DoorRunner, AMissingFormatFailsTheDoor)
{
    put("doorfmts.txt", ":OTHER\r\nOPENFILE:TEST.DAT\r\nNODE\r\n");
    EXPECT_EQ(run_command(door("show 0 %S\"5:\\TEST\"").c_str(), 0), -1);
    EXPECT_EQ(sent().find("Hello from the test door"), std::string::npos);
    EXPECT_NE(file("errorlog.asc").find("doorfmts.txt has no section TEST"), std::string::npos);
    // The closing quote is missing this time, and an unfinished format argument also fails the
    // command.
    EXPECT_EQ(run_command(door("show 0 %S\"5:\\TEST").c_str(), 0), -1);
}

TEST_F(DoorRunner, ALockedDoorIsRefusedWhileAnotherNodeIsInIt)
{
    load_numbered_prompts();
    state.node_number = 2;
    HolderProcess other;
    ASSERT_TRUE(other.start([] {
        // The lock object is static because it must outlive this function: the other process goes
        // on holding the lock until it is released.
        static DOORLOCK lock;
        return take_door_lock("TRADE", &lock) == 0;
    }));
    ASSERT_EQ(other.report(), 'y');
    // The lock was taken as "TRADE" and the door is named "Trade", so lock names must match
    // without regard to case. The # is the door's kind and not part of its name.
    std::string line = "\"#Trade\"" + door("show 0");
    EXPECT_EQ(run_command(line.c_str(), 0), -2);
    EXPECT_EQ(shown_prompts(), std::vector<int>{PROMPT_DOOR_LOCKED});
    // A refused run is not timed, so no statistics exist until the door has really run.
    EXPECT_FALSE(exists("doorstat.dat"));
    other.release();
    EXPECT_EQ(run_command(line.c_str(), 0), 0);
    std::vector<DOORSTAT> stats = door_stat_records(file("doorstat.dat"));
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_STREQ(stats[0].name, "Trade");
    EXPECT_EQ(stats[0].runs, 1);
}

TEST_F(DoorRunner, DoorsOfKindDollarAndPercentAreNotTimed)
{
    EXPECT_EQ(run_command(("\"$Locked\"" + door("show 0")).c_str(), 0), 0);
    EXPECT_EQ(run_command(("\"%Free\"" + door("show 0")).c_str(), 0), 0);
    EXPECT_FALSE(exists("doorstat.dat"));
    EXPECT_EQ(run_command(("\"Plain\"" + door("show 0")).c_str(), 0), 0);
    EXPECT_EQ(file("doorstat.dat").size(), sizeof(DOORSTAT));
    // An empty name between the quotes is an error, and the program after it is not accepted as an
    // unnamed door.
    EXPECT_EQ(run_command(("\"\"" + door("show 0")).c_str(), 0), -1);
}

TEST_F(DoorRunner, GiveTimeTakesTheDoorsSecondsOffTheTimeUsed)
{
    state.session.user.time_today = 600;
    // The door runs until the clock's second has turned over at least once,
    // and a little past it: time() reads a coarse clock that may lag the
    // one date reads by a tick, so it could still show the old second.
    put("NAP.bat", "s=$(date +%s); while [ \"$(date +%s)\" = \"$s\" ]; do sleep 0.05; done; sleep 0.1\n");
    // The clock is read before the run starts and again after it ends, so the difference is an
    // upper bound on what may be taken off.
    time_t before = std::time(nullptr);
    EXPECT_EQ(run_command("C:\\NAP %!", 0), 0);
    uint32_t spent = uint32_t(std::time(nullptr) - before);
    // The bounds allow for where the second turns: if 2 seconds passed by this clock, 598 and 599
    // are both right, but 600 would mean nothing was given back.
    EXPECT_LE(state.session.user.time_today, 600u - 1);
    EXPECT_GE(state.session.user.time_today, 600u - spent);
}

TEST_F(DoorRunner, HangingUpEndsTheDoorAndItsGrandchild)
{
    // The carrier drops only after the door reports its family ready, so there is a grandchild to
    // end as well as the door.
    play("expect FAMILY READY\ncarrier off\n");
    auto start = std::chrono::steady_clock::now();
    run_command(door("family 0").c_str(), 0);
    auto took = std::chrono::steady_clock::now() - start;
    std::string pids = temp_file("family.pids");
    int door_pid = 0, grandchild = 0;
    ASSERT_EQ(std::sscanf(pids.c_str(), "%d %d", &door_pid, &grandchild), 2) << pids;
    // A process may take a moment to disappear after it is ended, so both are polled for up to a
    // second instead of being checked once.
    EXPECT_TRUE(poll_real_until([&] { return process_gone(grandchild) && process_gone(door_pid); },
                                std::chrono::milliseconds(10), std::chrono::seconds(1)));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(state.session.logged_off, 1);
}

TEST_F(DoorRunner, KeysTypedAsTheDoorEndsAreDroppedAndTheNodeGoesOn)
{
    // The batch file closes its standard input and ends, leaving a large amount of typed input
    // that nobody will read. Failing to deliver it must not be taken for a lost caller.
    put("QUICK.bat", "exec 0<&-\n");
    type(std::string(200000, 'k'));
    EXPECT_EQ(run_command("C:\\QUICK", 0), 0);
    EXPECT_EQ(state.session.logged_off, 0);
}

TEST_F(DoorRunner, ADoorBeyondTheCallersTimeIsEndedWithAllItStarted)
{
    // One second left by the test's clock, which stands at the logon.
    state.session.time_limit = 1;
    run_command(door("family 0").c_str(), 0);
    int door_pid = 0, grandchild = 0;
    ASSERT_EQ(std::sscanf(temp_file("family.pids").c_str(), "%d %d", &door_pid, &grandchild), 2);
    EXPECT_TRUE(poll_real_until([&] { return process_gone(grandchild) && process_gone(door_pid); },
                                std::chrono::milliseconds(10), std::chrono::seconds(1)));
    EXPECT_EQ(state.session.logged_off, 1);
}

TEST_F(DoorRunner, AnOrderlyEndOfTheNodeEndsTheDoorFirst)
{
    // The request is already standing when the door starts, so the runner has to notice it by
    // itself; no later event will wake it.
    request_shutdown();
    auto start = std::chrono::steady_clock::now();
    run_command(door("family 0").c_str(), 0);
    auto took = std::chrono::steady_clock::now() - start;
    // The request is cleared before the checks, so that it does not stay set for whatever runs
    // next in this process.
    clear_shutdown_request();
    EXPECT_LT(took, std::chrono::seconds(5));
    // The door may have been ended before it made its family.
    int door_pid = 0, grandchild = 0;
    // Fewer than two numbers means the family was never recorded, and then there are no processes
    // to look for.
    if (std::sscanf(temp_file("family.pids").c_str(), "%d %d", &door_pid, &grandchild) == 2) {
        EXPECT_TRUE(poll_real_until([&] { return process_gone(grandchild) && process_gone(door_pid); },
                                    std::chrono::milliseconds(10), std::chrono::seconds(1)));
    }
}

TEST_F(DoorRunner, ReturnInfLeftAsALinkOrOfTheWrongSizeIsRefused)
{
    // The target has exactly the size of a session record, so a size check alone would accept it
    // and the link itself has to be the reason for refusal.
    put("secret", std::string(sizeof(SESSION), 'x'));
    put("LINK.bat", "rm -f \"$1/return.inf\"; ln -s ../secret \"$1/return.inf\"\n");
    SESSION before = state.session;
    EXPECT_EQ(run_command("C:\\LINK %D5", 0), 0);
    EXPECT_EQ(std::memcmp(&before, &state.session, sizeof before), 0);
    // Cleaning up removes the link and leaves the file it points to as it was.
    EXPECT_FALSE(exists("TEMP/return.inf"));
    EXPECT_EQ(file("secret"), std::string(sizeof(SESSION), 'x'));
    // This leaves a regular file of 3 bytes, so here only the size can be wrong.
    put("SHORT.bat", "printf abc > \"$1/return.inf\"\n");
    EXPECT_EQ(run_command("C:\\SHORT %D5", 0), 0);
    EXPECT_EQ(std::memcmp(&before, &state.session, sizeof before), 0);
    EXPECT_NE(file("errorlog.asc").find("RETURN.INF is not a session record of 1006 bytes"), std::string::npos);
}
