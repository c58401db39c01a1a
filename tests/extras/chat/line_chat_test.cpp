// The line chat with a plain-terminal caller: both sides type into one
// running text, abbreviations expand, long lines wrap, and what the caller
// types is shown as text.
#include <gtest/gtest.h>

#include <string>

#include "extras/chat/chat.h"
#include "session/paths/session_util.h"
#include "tests/extras/chat/chat_support.h"

namespace {

constexpr int LOCAL = 0x200;
constexpr int ESC = 27;

class LineChat : public ChatCall {
protected:
    void SetUp() override
    {
        ChatCall::SetUp();
        set_caller(TERM_ASCII);
        put("chatabv.ctl", "hi\r\nHello there\r\n`brb\r\nbe right back\r\n~brb\r\nbye for now\r\n");
    }
    // The chat as the sysop's key starts it, until the sysop's Esc.
    void chat()
    {
        sysop(ESC);
        forget_received();
        EXPECT_EQ(sysop_chat_key(0), 1);
    }
    // What the caller received between the begin and the end prompts.
    std::string chat_text()
    {
        const std::string& r = received();
        size_t from = r.find("[P264]");
        size_t to = r.find("[P77]");
        if (from == std::string::npos || to == std::string::npos) return "";
        return r.substr(from + 6, to - from - 6);
    }
};

TEST_F(LineChat, AbbreviationsExpandForTheirSide)
{
    caller("hi HI hit brb ");
    sysop_types("brb.");
    chat();
    EXPECT_TRUE(screen_has("Hello there Hello there hit bye for now")) << screen();
    EXPECT_TRUE(screen_has("be right back.")) << screen();
    EXPECT_EQ(state.runopts.activity, ACT_MENU);
    EXPECT_EQ(shown_prompts(), (std::vector<int>{264, 77}));
}

TEST_F(LineChat, TheWordIsErasedOnTheCallersScreen)
{
    caller("hi ");
    chat();
    // The caller's terminal has seen the word typed, two backspaces over it
    // and the text in its place.
    EXPECT_NE(chat_text().find("hi\b \b\b \bHello there "), std::string::npos) << chat_text();
}

TEST_F(LineChat, AnApostropheDoesNotEndAWord)
{
    caller("hi' hi!");
    chat();
    EXPECT_TRUE(screen_has("hi' Hello there!")) << screen();
}

TEST_F(LineChat, BuiltInsExpand)
{
    set_text_field(state.config.board_name, "Velnor Test");
    caller("/b /U /s /D");
    caller("\r");
    chat();
    // Mon 21 Sep 2026 is the fixture's day.
    EXPECT_TRUE(screen_has("Velnor Test Carl Caller Ann Sysop Sep 21, 2026")) << screen();
}

TEST_F(LineChat, AConnectCodePastTheTableGivesTheRate)
{
    state.session.connect_code = 40;  // beyond the 24 rows of the table
    state.session.connect_rate = 33600;
    caller("/c ");
    chat();
    EXPECT_TRUE(screen_has("33600")) << screen();
}

TEST_F(LineChat, EachSideStartsItsOwnLine)
{
    caller("one");
    sysop_types("two");
    caller("three");
    chat();
    EXPECT_TRUE(screen_has("one")) << screen();
    EXPECT_TRUE(screen_has("two")) << screen();
    EXPECT_FALSE(screen_has("onetwo")) << screen();
    EXPECT_FALSE(screen_has("twothree")) << screen();
}

TEST_F(LineChat, ALongLineCarriesItsLastWord)
{
    std::string words;
    while (words.size() < 75) words += "word ";
    words += "carried";  // columns 75 to 81: the line is full at column 78
    caller(words + " ");
    chat();
    std::string text = chat_text();
    // "carr" was on the full line: erased there and typed again below.
    EXPECT_NE(text.find("carr\b \b\b \b\b \b\b \b\r\ncarried"), std::string::npos) << text;
    bool alone = false;
    for (int r = 1; r <= 25; ++r) alone = alone || screen_row(r) == "carried";
    EXPECT_TRUE(alone) << screen();
}

TEST_F(LineChat, SelfExpandingAbbreviationsDoNotLoop)
{
    put("chatabv.ctl", "x\r\nx\r\nloop\r\nloop loop\r\n");
    caller("x loop ");
    caller("done");
    chat();
    EXPECT_TRUE(screen_has("done")) << screen();
    EXPECT_EQ(state.runopts.activity, ACT_MENU);
}

TEST_F(LineChat, TenThousandCharactersWithoutANewLine)
{
    caller(std::string(10000, 'x'));
    caller(std::string(5000, 'y') + std::string("z ") + std::string(3000, 'q'));
    sysop_types("still here");
    chat();
    EXPECT_TRUE(screen_has("still here")) << screen();
    EXPECT_TRUE(screen_has(std::string(79, 'q').substr(0, 40))) << screen();
    EXPECT_EQ(state.runopts.activity, ACT_MENU);
}

TEST_F(LineChat, ControlBytesAndEscapesTypedByTheCallerAreNotPassedOn)
{
    caller("\x1b[2J\x1b[31mred\x1c\x10\x0f\x0c\x07\x16\x01\x19x\x05 ok\x1b");
    chat();
    std::string text = chat_text();
    // The chat itself sends the caller nothing but text and line ends.
    for (char c : text) {
        unsigned char b = static_cast<unsigned char>(c);
        EXPECT_TRUE(b >= 0x20 || b == '\r' || b == '\n' || b == '\b') << "byte " << int(b) << " in " << text;
    }
    EXPECT_NE(text.find("red"), std::string::npos) << text;
    EXPECT_NE(text.find(" ok"), std::string::npos) << text;
}

TEST_F(LineChat, TheChatKeyEndsARunningChat)
{
    state.runopts.activity = ACT_CHAT;
    state.runopts.saved_activity = ACT_MENU;
    EXPECT_EQ(sysop_chat_key(0), 1);
    EXPECT_EQ(state.runopts.activity, ACT_MENU);
}

TEST_F(LineChat, InAChatRoomTheKeyIsNotTheChats)
{
    state.runopts.activity = ACT_CHAT_ROOM;
    EXPECT_EQ(sysop_chat_key(0), 0);
    EXPECT_EQ(state.runopts.activity, ACT_CHAT_ROOM);
    EXPECT_EQ(sent(), "");
}

TEST_F(LineChat, NoOneOn)
{
    state.runopts.activity = ACT_WAITING;
    sysop_chat_key(0);
    EXPECT_NE(sent().find("No one's on."), std::string::npos);
    EXPECT_EQ(state.runopts.activity, ACT_WAITING);
}

TEST_F(LineChat, AnAsciiCallerGetsTheLineChatAlsoWithTheSplitScreenKey)
{
    caller("plain");
    chat();
    EXPECT_TRUE(screen_has("plain")) << screen();
    EXPECT_FALSE(screen_has("Ann Sysop")) << screen();  // no bars
}

// The chat's time is not charged to the caller's day.
TEST_F(LineChat, TenMinutesOfChatAreGivenBack)
{
    state.session.user.time_today = 1500;
    state.session.time_limit = 3600;
    int32_t before = get_time_left();
    pass_ms(600000);
    chat();
    EXPECT_EQ(state.session.user.time_today, 900u);
    EXPECT_NEAR(get_time_left(), before, 2);
}

TEST_F(LineChat, AChatLongerThanTheDaysEarlierCallsMovesTheCallsStart)
{
    state.session.user.time_today = 100;
    state.session.time_limit = 3600;
    int32_t logon = state.session.logon_time;
    pass_ms(600000);
    chat();
    EXPECT_EQ(state.session.user.time_today, 0u);
    EXPECT_NEAR(state.session.logon_time, logon + 500, 2);
}

TEST_F(LineChat, AHangUpDuringTheChatIsChargedOnlyTheLastWait)
{
    state.session.user.time_today = 1000;
    state.session.time_limit = 3600;
    pass_ms(300000);
    caller("x");
    pass_ms(20000);
    hang_up();
    sysop_chat_key(0);
    ASSERT_EQ(state.session.logged_off, 1);
    // The five minutes of chat before the last key were given back before
    // the line dropped; the twenty seconds after it were not.
    EXPECT_EQ(state.session.user.time_today, 700u);
}

TEST_F(LineChat, AHangUpDuringTheChatLeavesTheNodeWaiting)
{
    caller("bye");
    hang_up();
    forget_received();
    sysop_chat_key(0);
    EXPECT_EQ(state.session.logged_off, 1);
    EXPECT_EQ(state.runopts.activity, ACT_WAITING);
    EXPECT_EQ(received().find("[P77]"), std::string::npos);
}

TEST_F(LineChat, OverlongLinesOfTheAbbreviationFileKeepThePairsInStep)
{
    put("chatabv.ctl", std::string(500, 'a') + "\r\n" + std::string(900, 'b') + "\r\nok\r\nfine\r\nlast\r\n");
    caller("ok " + std::string(39, 'a') + " last ");
    chat();
    // "ok" still stands for "fine"; the long abbreviation is cut to 39
    // characters; the pair without its second line is not read.
    EXPECT_TRUE(screen_has("fine " + std::string(70, 'b').substr(0, 70))) << screen();
    EXPECT_TRUE(screen_has(" last")) << screen();
}

TEST_F(LineChat, TheLineChatKeyGivesAnAnsiCallerTheLineChat)
{
    set_caller(TERM_ANSI);
    caller("plain line");
    sysop(ESC);
    EXPECT_EQ(sysop_chat_key(1), 1);
    EXPECT_TRUE(screen_has("plain line")) << screen();
    EXPECT_FALSE(screen_has("Ann Sysop")) << screen();
}

}  // namespace
