// The menu loop on a scripted caller: hot keys, lines and type-ahead,
// access conditions, gosub, return and its depth limit, labels, the number
// handler, special keys and help screens.

#include <cstring>
#include <string>
#include <vector>

#include "session/providers/message_base.h"
#include "tests/session/menus/menu_call_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Each test compiles a small menu, queues the caller's keystrokes, runs the loop and then reads
// what happened from the caller log, the sent output, the prompts shown and the error log. Command
// 14 writes its text to the caller log, so the log doubles as a trace of which commands ran and in
// what order. Most scripts end with a key bound to command 22, which returns from the menu; a
// script that runs dry ends the call by the idle time-out instead.
class MenuLoopTest : public MenuCallTest {
protected:
    // The area choices the menu hands the message base: kind * 10000 +
    // the number it passes.
    static std::vector<int>& chosen()
    {
        // Static because the hook below is a plain function without captures and needs a place it
        // can reach. It outlives a test, hence the clear() in watch_area_choices.
        static std::vector<int> c;
        return c;
    }
    void watch_area_choices()
    {
        chosen().clear();
        // The current table is copied and one entry replaced, so the other message base calls keep
        // working as before.
        MESSAGEBASE t = message_base();
        t.select_area = [](int kind, const char*, int number) { chosen().push_back(kind * 10000 + number); };
        install_message_base(t);
    }
};

TEST_F(MenuLoopTest, HotKeysRunTheirCommandsAndIgnoreOtherKeys)
{
    compile("[main]\ninput = one-key\n"
            "0 | /AUTO\\ | Choose:\\x20\n"
            "14 | A | pressed A\n"
            "14 | B | pressed B\n"
            "22 | Q\n");
    // A and B run, Z and 9 match no key and are dropped, and Q returns.
    type("AZB9Q");
    run("main");
    EXPECT_EQ(logged(), (Lines{"pressed A", "pressed B"}));
    // Still logged on means that Q ended the loop, not the idle time-out.
    EXPECT_FALSE(state.session.logged_off);
    std::string out = sent();
    EXPECT_NE(out.find("Choose: A"), std::string::npos) << out;
    // An ignored key is not echoed after the prompt either.
    EXPECT_EQ(out.find("Choose: Z"), std::string::npos);
}

TEST_F(MenuLoopTest, LineInputWithCommasStacksTheNextAnswers)
{
    compile("[main]\ninput = line\n"
            "0 | /AUTO\\ | Cmd?\\x20\n"
            "14 | READ | read\n"
            "14 | 5 | five\n"
            "14 | N | next\n"
            "22 | Q\n");
    // The first line holds three answers, so the prompt appears once for it and once more for q:
    // two in all.
    type("read,5,n\rq\r");
    run("main");
    EXPECT_EQ(logged(), (Lines{"read", "five", "next"}));
    // The stacked answers ran without showing the prompt again.
    std::string out = sent();
    size_t first = out.find("Cmd? ");
    ASSERT_NE(first, std::string::npos);
    size_t count = 0;
    for (size_t p = out.find("Cmd? "); p != std::string::npos; p = out.find("Cmd? ", p + 1)) ++count;
    EXPECT_EQ(count, 2u);
}

TEST_F(MenuLoopTest, HotKeyTypeAheadFromALineAnswer)
{
    // A hot-key menu takes keys from the type-ahead text, commas dropped.
    compile("[main]\ninput = one-key\n"
            "0 | /AUTO\\ | >\\x20\n"
            "14 | A | a\n"
            "14 | B | b\n"
            "22 | Q\n");
    // The text goes straight into the type-ahead buffer and nothing is typed, so A, B and Q can
    // only come from there.
    std::snprintf(type_ahead, TYPE_AHEAD_SIZE, "A,B,Q");
    run("main");
    EXPECT_EQ(logged(), (Lines{"a", "b"}));
}

TEST_F(MenuLoopTest, OnlyTheFirstAccessibleCommandOfAKeyIsShownAndEveryPassingOneRuns)
{
    compile("[main]\ninput = line\n"
            "0 | /AUTO\\ | Keys \\x1CK:\\x20\n"
            "14 | X | first | s50\n"
            "14 | X | second\n"
            "14 | Y | y one\n"
            "14 | Y | y two | s50\n"
            "14 | Y | y three\n"
            "14 | /AUTO\\ | auto\n"
            "22 | Q\n");
    // The caller's level is 10, so the s50 commands are refused. x runs only "second"; y runs "y
    // one" and "y three", passing over the one between. "auto" is logged on entry and again after
    // each of the two answers.
    type("x\ry\rq\r");
    run("main");
    EXPECT_EQ(logged(), (Lines{"auto", "second", "auto", "y one", "y three", "auto"}));
    // X and Y each stand once in the list although several commands share them, and the keys come
    // out sorted.
    EXPECT_NE(sent().find("Keys Q,X,Y: "), std::string::npos);
}

TEST_F(MenuLoopTest, GuardedCommandRefusedWithoutAccessGivesInvalidCommand)
{
    compile("[main]\ninput = line\n"
            "0 | /AUTO\\ | >\\x20\n"
            "14 | S | sysop only | s100\n"
            "22 | Q\n");
    // The caller has level 10 and S asks for 100, so the key counts as unknown and prompt 110 is
    // shown. At level 100 the same input runs.
    type("s\rq\r");
    run("main");
    EXPECT_EQ(logged(), Lines{});
    EXPECT_EQ(shown_prompts(), (std::vector<int>{110}));
    state.session.user.online_sl = 100;
    forget_shown();
    type("s\rq\r");
    run("main");
    EXPECT_EQ(logged(), (Lines{"sysop only"}));
    EXPECT_TRUE(shown_prompts().empty());
}

TEST_F(MenuLoopTest, SpecialKeysCannotBeTypedAndInvHandlesTheRest)
{
    compile("[main]\ninput = line\n"
            "0 | /AUTO\\ | >\\x20\n"
            "14 | /AUTO\\ | auto\n"
            "14 | A | a\n"
            "14 | /ALL\\ | after any\n"
            "22 | Q\n");
    type("/auto\\\r/all\\\ra\rq\r");
    run("main");
    // Invalid input does not run the automatic commands again.
    EXPECT_EQ(logged(), (Lines{"auto", "a", "after any", "auto"}));
    EXPECT_EQ(shown_prompts(), (std::vector<int>{110, 110}));

    compile("[inv]\ninput = line\n"
            "0 | /AUTO\\ | >\\x20\n"
            "22 | Q\n"
            "14 | /INV\\ | nothing matched\n");
    forget_shown();
    type("zz\r/auto\\\rq\r");
    run("inv");
    Lines got = logged();
    // The log still holds the lines of the first run, so only the last two are compared.
    EXPECT_EQ(Lines(got.end() - 2, got.end()), (Lines{"nothing matched", "nothing matched"}));
    EXPECT_TRUE(shown_prompts().empty());
}

TEST_F(MenuLoopTest, GosubAndReturnResumeAfterTheCallingCommand)
{
    compile("[top]\ninput = one-key\n"
            "0 | /AUTO\\ | top>\\x20\n"
            "14 | /AUTO\\ | top pass\n"
            "21 | S | sub\n"
            "22 | Q\n"
            "[sub]\ninput = one-key\n"
            "0 | /AUTO\\ | sub>\\x20\n"
            "14 | /1ST\\ | entered sub\n"
            "14 | X | in sub\n"
            "22 | R\n");
    type("SXRQ");
    run("top");
    EXPECT_EQ(logged(), (Lines{"top pass", "entered sub", "in sub", "top pass"}));
    EXPECT_EQ(gosub_depth(), 0);
    EXPECT_STREQ(state.session.menu_name, "top");
    std::string out = sent();
    EXPECT_NE(out.find("sub> X"), std::string::npos);
    EXPECT_NE(out.rfind("top> "), std::string::npos);
}

TEST_F(MenuLoopTest, AutomaticGosubReturnsToTheCommandAfterIt)
{
    compile("[top]\ninput = one-key\n"
            "0 | /AUTO\\ | top>\\x20\n"
            "14 | /AUTO\\ | before\n"
            "21 | /AUTO\\ | banner\n"
            "14 | /AUTO\\ | after\n"
            "22 | Q\n"
            "[banner]\ninput = one-key\n"
            "14 | /AUTO\\ | banner shown\n"
            "22 | /AUTO\\\n");
    // One key is enough: banner returns through its own automatic command before it would ask for
    // input.
    type("Q");
    run("top");
    // The parent's automatic commands go on after the gosub; the gosub
    // runs again on every pass, as the menu asks.
    Lines got = logged();
    // The three-line slice below needs at least three entries, so this has to stop the test.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(Lines(got.begin(), got.begin() + 3), (Lines{"before", "banner shown", "after"}));
}

TEST_F(MenuLoopTest, GosubIntoItsOwnMenuStopsAtTheDepthLimit)
{
    compile("[loop]\ninput = one-key\n"
            "0 | /AUTO\\ | loop>\\x20\n"
            "21 | /AUTO\\ | loop\n"
            "14 | X | x\n"
            "22 | Q\n");
    // 32 returns climb back out; the 33rd leaves the nested loop.
    type("X" + std::string(MENU_GOSUB_DEPTH_MAX + 1, 'Q'));
    run("loop");
    EXPECT_NE(read_file("errorlog.asc").find("Gosub to loop refused: 32 menus deep"), std::string::npos);
    EXPECT_EQ(logged(), (Lines{"x"}));
    EXPECT_FALSE(state.session.logged_off) << "left by the last return, not by the time-out";
}

TEST_F(MenuLoopTest, ReturnFromTheFirstMenuOfANestedLoopLeavesIt)
{
    compile("[n]\ninput = one-key\n0 | /AUTO\\ | > \n22 | Q\n");
    type("Q");
    run("n");
    EXPECT_FALSE(state.session.logged_off);
    // A nested loop whose stack is empty takes the return as its normal end, unlike the session
    // loop in the next test.
    EXPECT_EQ(gosub_depth(), 0);
}

TEST_F(MenuLoopTest, ReturnWithAnEmptyStackInTheSessionLoopIsLogged)
{
    compile("[top]\ninput = one-key\n0 | /AUTO\\ | > \n22 | Q\n14 | L | still here\n");
    // Q finds nothing to return to and is only logged. L then shows that the same menu is still
    // running.
    type("QL");
    run_menu_loop(MENU_LOOP_SESSION);
    EXPECT_NE(read_file("errorlog.asc").find("Attempt to return from gosub on empty stack in menu:top"),
              std::string::npos);
    // The session loop goes on until the idle time-out (one minute) ends
    // the call.
    EXPECT_EQ(logged(), (Lines{"still here", "TIMED OUT Time on:1.00"}));
    EXPECT_TRUE(state.session.logged_off);
}

TEST_F(MenuLoopTest, JumpToALabelSkipsTheCommandsBetween)
{
    // The jump asks for "end" and the label is written "END", so labels match whatever their case.
    // Command 25 jumps and command 24 marks the place.
    compile("[main]\ninput = one-key\n"
            "0 | /AUTO\\ | >\\x20\n"
            "25 | /AUTO\\ | end\n"
            "14 | /AUTO\\ | skipped\n"
            "24 | /AUTO\\ | END\n"
            "14 | /AUTO\\ | after label\n"
            "22 | Q\n");
    type("Q");
    run("main");
    EXPECT_EQ(logged(), (Lines{"after label"}));
}

TEST_F(MenuLoopTest, MissingLabelEndsThePass)
{
    compile("[main]\ninput = one-key\n0 | /AUTO\\ | > \n25 | /AUTO\\ | nowhere\n22 | Q\n");
    type("Q");
    run("main");
    EXPECT_NE(read_file("errorlog.asc").find("Jump to missing label nowhere in menu:main"), std::string::npos);
}

TEST_F(MenuLoopTest, NumbersSelectAreasThroughTheNumberHandler)
{
    watch_area_choices();
    compile("[main]\ninput = line\n0 | /AUTO\\ | > \n104 | /#\\\n22 | Q\n");
    // The number is handed on negated, with kind 0 for command 104: 12 arrives as 0 * 10000 - 12 =
    // -12. 0 is not taken as an area and accounts for the single prompt 110.
    type("12\r0\r1000\rq\r");
    run("main");
    EXPECT_EQ(chosen(), (std::vector<int>{-12, -1000}));
    EXPECT_EQ(shown_prompts(), (std::vector<int>{110}));
}

TEST_F(MenuLoopTest, HotKeyNumberEntryNeedsANumberHandler)
{
    watch_area_choices();
    compile("[files]\ninput = one-key\n0 | /AUTO\\ | > \n400 | /#\\\n22 | Q\n"
            "[plain]\ninput = one-key\n0 | /AUTO\\ | > \n14 | 2 | two\n22 | Q\n");
    // 1, 2, Backspace, 5, Enter: area 15; 9999 stops at 999.
    type("12\b5\r9999\rQ");
    run("files");
    // Command 400 passes kind 1, so area 15 is recorded as 10000 - 15 = 9985.
    EXPECT_EQ(chosen(), (std::vector<int>{10000 - 15, 10000 - 999}));
    type("123Q");
    run("plain");
    EXPECT_EQ(logged(), (Lines{"two"}));
}

TEST_F(MenuLoopTest, HelpScreensShownToNovicesOnEntryAndAfterEachCommand)
{
    // Shown without the stop choice (/T=8): the keys already typed would
    // otherwise stop the screen.
    write_file("MAINHELP.ASC", "== the main help ==\r\n");
    compile("[main]\ninput = one-key\n"
            "9 | /1ST\\ | mainhelp/T=8\n"
            "10 | /AUTO\\\n"
            "0 | /AUTO\\ | >\\x20\n"
            "14 | A | a\n"
            "11 | ?\n"
            "22 | Q\n");
    // Command 9 queues the screen on entry and command 10 shows the queue on each pass. The pass
    // on entry and the one after A make two; Q leaves without a third.
    type("AQ");
    run("main");
    std::string out = sent();
    size_t n = 0;
    for (size_t p = out.find("the main help"); p != std::string::npos; p = out.find("the main help", p + 1)) ++n;
    EXPECT_EQ(n, 2u) << "on entry and after A" << out << read_file("errorlog.asc");

    // For an expert the automatic command 10 shows nothing on either pass, so the one showing
    // comes from command 11 on the ? key.
    state.session.user.flags |= USERF_EXPERT;
    type("A?Q");
    run("main");
    out = sent();
    n = 0;
    for (size_t p = out.find("the main help"); p != std::string::npos; p = out.find("the main help", p + 1)) ++n;
    EXPECT_EQ(n, 1u) << "an expert sees it only when asking";
}

TEST_F(MenuLoopTest, ShowHelpWithoutQueuedScreensPrintsTheListing)
{
    compile("[main]\ninput = one-key\ncolumns = 2\n"
            "0 | /AUTO\\ | > | | -- Main --\n"
            "14 | A | a | | (A) first\n"
            "14 | B | b | s100 | (B) hidden\n"
            "14 | C | c | | (C) second\n"
            "11 | ? | | | (?) help\n"
            "22 | Q | | | (Q) quit\n");
    // No command 9 has queued a screen, so ? falls back to the help texts of the commands. "(B)
    // hidden" is missing because B asks for s100 and the caller has 10. The text of the prompt
    // command serves as the heading.
    type("?Q");
    run("main");
    std::string out = sent();
    EXPECT_NE(out.find("-- Main --"), std::string::npos);
    EXPECT_NE(out.find("(A) first"), std::string::npos);
    EXPECT_NE(out.find("(C) second"), std::string::npos);
    EXPECT_EQ(out.find("(B) hidden"), std::string::npos);
}

TEST_F(MenuLoopTest, CosysopDirectCommandRunsWithoutAccessTest)
{
    compile("[main]\ninput = line\n0 | /AUTO\\ | > \n22 | Q\n");
    set_text_field(state.config.cosysop_sacs, "s200");
    // After "/\" comes a command number and its data, so this would run command 14 with "direct
    // text" although no key in the menu offers it. Level 10 fails the s200 condition, level 250
    // meets it.
    type("/\\14 direct text\rq\r");
    run("main");
    EXPECT_EQ(logged(), Lines{}) << "not a co-sysop: an invalid command";
    state.session.user.online_sl = 250;
    type("/\\14 direct text\rq\r");
    run("main");
    EXPECT_EQ(logged(), (Lines{"direct text"}));
}

TEST_F(MenuLoopTest, MissingMenuOnGotoKeepsTheCurrentMenu)
{
    compile("[main]\ninput = one-key\n0 | /AUTO\\ | > \n20 | G | nosuch\n14 | L | still\n22 | Q\n");
    // G fails to load its target, and L then has to be found in the menu that was already running.
    type("GLQ");
    run("main");
    EXPECT_NE(read_file("errorlog.asc").find("Could not load menu:nosuch"), std::string::npos);
    EXPECT_EQ(logged(), (Lines{"still"}));
}

TEST_F(MenuLoopTest, DamagedMenuFileIsReportedAndTheCurrentMenuGoesOn)
{
    compile("[main]\ninput = one-key\n0 | /AUTO\\ | > \n20 | G | other\n14 | L | still\n22 | Q\n"
            "[other]\n14 | X | x\n");
    MENUIDX* all = nullptr;
    long count = 0;
    ASSERT_EQ(read_menu_index(&all, &count), MENU_OK);
    // Entry 1 is "other", the second menu in the source. Its end is moved far past the data file
    // while main stays intact, so only the jump fails.
    all[1].end = 999999;
    ASSERT_EQ(write_menu_entry(1, &all[1]), 0);
    std::free(all);
    type("GLQ");
    run("main");
    // The load error's own text is added in brackets, which tells a damaged file from a menu that
    // does not exist.
    EXPECT_NE(read_file("errorlog.asc").find("Could not load menu:other (menus.idx: menu \"other\" runs"),
              std::string::npos)
        << read_file("errorlog.asc");
    EXPECT_EQ(logged(), (Lines{"still"}));
}

TEST_F(MenuLoopTest, AutomaticMenuChangesWithoutEndAreCut)
{
    // Each menu jumps to the other before it reaches its prompt, so without the limit of 64
    // changes the typed Q would not be read.
    compile("[a]\n20 | /AUTO\\ | b\n14 | X | x\n22 | Q\n[b]\n20 | /AUTO\\ | a\n14 | X | x\n22 | Q\n");
    type("Q");
    run("a");
    EXPECT_NE(read_file("errorlog.asc").find("Menus changed 64 times without input"), std::string::npos);
}

TEST_F(MenuLoopTest, EventMenuCommandReadsNumberAndData)
{
    // The blanks between the number and the data are skipped, and no menu has to be loaded.
    run_event_menu_command("14   from an event");
    EXPECT_EQ(logged(), (Lines{"from an event"}));
}

TEST_F(MenuLoopTest, NestedMenuKeepsTheParentStackAndName)
{
    compile("[inner]\ninput = one-key\n0 | /AUTO\\ | > \n22 | Q\n[x]\n14 | A | a\n");
    set_text_field(state.session.menu_name, "outer");
    MENUCMD* list = nullptr;
    MENUIDX e{};
    ASSERT_EQ(load_menu(&list, "x", &e), MENU_OK);
    // The gosub puts "outer" on the stack and makes x the current menu, so the nested run starts
    // with an entry that is not its own.
    ASSERT_EQ(change_menu("x", MENU_GOSUB, &list, &e), 1);
    EXPECT_EQ(gosub_depth(), 1);
    type("Q");
    run_nested_menu("inner");
    // Q in inner must end the nested loop and not pop the parent's entry, so the depth stays 1 and
    // the name goes back to x. TearDown frees the entry left on the stack.
    EXPECT_EQ(gosub_depth(), 1);
    EXPECT_STREQ(state.session.menu_name, "x");
    free_menu_commands(list);
}

}  // namespace

namespace {

TEST_F(MenuLoopTest, KeyListSortsAndMarksLongKeysForOneKeyCallers)
{
    // The menu has no input setting, so the caller's own one-key flag decides the mode.
    compile("[main]\n0 | /AUTO\\ | Keys \\x1CK:\\x20\n14 | X | x\n14 | LONG | long\n22 | Q\n");
    state.session.user.flags |= USERF_ONE_KEY;
    // A long key is typed after "/" in hot-key mode.
    type("/LONG\rQ");
    run("main");
    // In one-key mode LONG is listed with the slash the caller has to type before it, while Q and
    // X stand plain.
    EXPECT_NE(sent().find("Keys /LONG,Q,X: "), std::string::npos);
    EXPECT_EQ(logged(), (Lines{"long"}));
}

}  // namespace
