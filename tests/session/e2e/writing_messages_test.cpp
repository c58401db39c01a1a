// Writing messages as a real telnet caller meets it on the shipped
// defaults: a reply from the reader with the answered text quoted, and the
// full-screen editor's word and erase keys; the messages are read back
// from "%d.idx" and "%d.dta".

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "layouts/msgbase.h"
#include "layouts/text_field.h"
#include "tests/session/e2e/board.h"

namespace {

// Runs a live node, sends it a scripted telnet call, and checks both the screens the caller got
// and the messages the node stored. A test lays the tree and adds the user first, then patches the
// board's files where it needs a seeded message or another editor, and only then calls. The script
// is a list of pairs, the keys to send and the pattern to wait for before the next pair.
// key_answer() picks the output that followed one pair, counted from 1, and stored_messages()
// reads the area back from disk afterwards.
constexpr const char* YESNO = R"(\([yY]/[nN]\)\? )";
// [^(]* skips whatever stands between the menu's name and its first parenthesis; the rest matches
// a comma-separated key list such as (A,B,?), so the pattern does not depend on which keys the
// caller's level shows.
constexpr const char* TOP = R"(Main menu [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* READ = R"(Read \(Enter next, R reply, S stop, \? help\): )";
// Parentheses and question marks that belong to the prompt are escaped, because the patterns are
// regular expressions.
constexpr const char* LINE_3 = R"(\s+3:)";
constexpr const char* MESSAGES = R"(Messages [^(]*\(R,P,E,A,N,\?,Q or an area number\))";

class WritingMessages : public BoardTest {
protected:
    std::string area_path(int area, const char* ext) const
    {
        // Area 0 with ".idx" gives "<root>/BBS/MSGBASE/0.idx".
        return root + "/BBS/MSGBASE/" + std::to_string(area) + ext;
    }

    // A message appended to the area's files as another node would have
    // stored it.
    void seed_message(int area, const char* from, const char* to, const char* subject, const std::string& text)
    {
        // Opening for both reading and writing keeps the present contents and fails if the file
        // does not exist, so lay_tree() has to come first.
        std::fstream idx(area_path(area, ".idx"), std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(idx.good());
        MSGAREA rec;
        // The index starts with the area's own record, which holds the message count and the last
        // number given out; the message headers follow it.
        idx.read(reinterpret_cast<char*>(&rec), sizeof rec);
        std::ofstream dta(area_path(area, ".dta"), std::ios::binary | std::ios::app);
        // In append mode the position is not sure to be at the end until something is written, and
        // tellp() below must give the offset where this text will start.
        dta.seekp(0, std::ios::end);
        MSGHDR h;
        // Fields not set below stay zero, so the seeded message starts with no reply links and a
        // zero status.
        memset(&h, 0, sizeof h);
        set_text_field(h.subject, subject);
        set_text_field(h.from, from);
        set_text_field(h.from_real, from);
        set_text_field(h.to, to);
        set_text_field(h.to_real, to);
        h.date = 1780000000;
        h.orig_addr = FTNADDR{1, 2, 3, 0};
        h.text_offset = static_cast<int32_t>(dta.tellp());
        // The number continues from the last one given out, not from the count; in an area without
        // messages or earlier numbers it is 1.
        h.number = static_cast<uint16_t>(rec.last_number + 1);
        h.attr = MSGATTR_LOCAL;
        dta.write(text.data(), static_cast<std::streamsize>(text.size()));
        // A zero byte ends each text, so a message takes text.size() + 1 bytes of the .dta file.
        dta.put('\0');
        // The count before this message is also the index of the first free slot: with 0 messages
        // the header goes to MSGHDR_FIRST_OFFSET itself. The seek is needed anyway, as a file
        // stream must be repositioned between a read and a write.
        idx.seekp(MSGHDR_FIRST_OFFSET + static_cast<long>(rec.msg_count) * sizeof(MSGHDR));
        idx.write(reinterpret_cast<const char*>(&h), sizeof h);
        rec.msg_count++;
        rec.last_number = h.number;
        // The area record goes back over the old one at offset 0, now with the raised count and
        // the new last number.
        idx.seekp(0);
        idx.write(reinterpret_cast<const char*>(&rec), sizeof rec);
    }

    // The first user's record asks for the full-screen editor.
    void choose_full_screen_editor()
    {
        std::fstream users(sysfiles + "/USERREC", std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(users.good());
        // The offset inside one record is also the offset in the file only for the first record.
        // add_user() must have run before this, and just this one byte changes.
        users.seekp(offsetof(USERREC, editor));
        users.put(1);
    }

    std::string call(const std::vector<std::pair<std::string, std::string>>& pairs)
    {
        // The script sets step to 0 when every pair was answered; any other value tells where it
        // stopped.
        int step = -1;
        std::string seen = call_with_keys("Sam Sysop", "secret", pairs, &step);
        // A non-fatal check, since a fatal one cannot be used in a function that returns a value.
        // The transcript is returned even after a failure, and the message shows at most its last
        // 4000 bytes.
        EXPECT_EQ(step, 0) << "the caller stopped at step " << step << " (11 is the first key):\n"
                           << seen.substr(seen.size() > 4000 ? seen.size() - 4000 : 0);
        return seen;
    }
};

TEST_F(WritingMessages, AReplyFromTheReaderQuotesTheAnsweredTextAndLinksToIt)
{
    lay_tree();
    add_user("Sam Sysop", "secret", 255);
    seed_message(0, "Bob Brown", "All", "Lunch plans",
                 "\x01MSGID: 1:2/3 0000abcd\nShall we eat at noon?\nThe usual place.\n");
    // The two quoted lines take numbers 1 and 2, so the line editor first waits at 3, and the
    // typed line moves it on to 4. An empty line there opens the editor's command prompt, where
    // "s" saves; the second "s" leaves the reader.
    std::string seen = call({{"m\r", MESSAGES},
                             {"r\r", R"(Read your private messages\S* \(Y/n\)\? )"},
                             {"y", READ},
                             {"r", "Sam Sysop +\\S*$"},  // the sender: Enter takes the alias
                             {"\r", YESNO},              // private?
                             {"n", YESNO},               // change anything?
                             {"n", YESNO},               // attach files?
                             {"n", YESNO},               // quote?
                             {"y", LINE_3},
                             {"Sounds good\r", R"(\s+4:)"},
                             {"\r", "Editor command \\(\\? for help\\): "},
                             {"s", READ},
                             {"s", MESSAGES},
                             {"q\r", TOP}});
    // Pair 4 is the "r" that starts the reply; its answer runs up to the choice of the sender.
    std::vector<std::string> rows = screens_rows(key_answer(seen, 4));
    EXPECT_TRUE(has_row(rows, "Subject: Re: Lunch plans")) << joined(rows);
    // The sender's choice explains itself: no placeholder of the prompt file reaches the screen.
    EXPECT_TRUE(has_row(rows, "Space shows the next name you may post under, Enter takes it.")) << joined(rows);
    EXPECT_FALSE(has_row(rows, "/DATA")) << joined(rows);
    rows = screens_rows(key_answer(seen, 5));
    EXPECT_TRUE(has_row(rows, "To: Bob Brown")) << joined(rows);
    // Pair 9 is the "y" to the quote question. The "BB>" in front of the quoted lines comes from
    // the initials of Bob Brown.
    rows = screens_rows(key_answer(seen, 9));
    EXPECT_TRUE(has_row(rows, "    1:BB>Shall we eat at noon?")) << joined(rows);
    EXPECT_TRUE(has_row(rows, "    2:BB>The usual place.")) << joined(rows);
    rows = screens_rows(key_answer(seen, 12));
    EXPECT_TRUE(has_row(rows, "Message posted.")) << joined(rows);

    std::vector<STOREDMSG> area = stored_messages(0);
    // The seeded message is at index 0 and the reply at index 1. The links checked below hold
    // message numbers, 1 and 2, not these indexes.
    ASSERT_EQ(area.size(), 2u);
    const MSGHDR& reply = area[1].header;
    EXPECT_STREQ(reply.subject, "Re: Lunch plans");
    EXPECT_STREQ(reply.from, "Sam Sysop");
    EXPECT_STREQ(reply.to, "Bob Brown");
    EXPECT_STREQ(reply.to_real, "Bob Brown");
    EXPECT_EQ(reply.number, 2);
    EXPECT_EQ(reply.reply_to, 1);
    EXPECT_STREQ(reply.from_real, "Sam Sysop");
    EXPECT_EQ(reply.attr, MSGATTR_LOCAL);
    EXPECT_EQ(reply.status, 0);
    // The OR of the three fields is zero only if each of them is zero.
    EXPECT_EQ(reply.next_reply | reply.first_reply | reply.cost, 0);
    EXPECT_GT(reply.date, 0);
    EXPECT_EQ(area[0].header.reply_to, 0);
    EXPECT_EQ(area[0].header.first_reply, 2);
    const std::string& text = area[1].text;
    char msgid[64];
    // The expected first line is built from the reply's own header: its origin address, then its
    // date as eight hex digits.
    snprintf(msgid, sizeof msgid, "\x01MSGID: %d:%d/%d.%d %08x\n", reply.orig_addr.zone, reply.orig_addr.net,
             reply.orig_addr.node, reply.orig_addr.point, static_cast<unsigned>(reply.date));
    // rfind() with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(text.rfind(msgid, 0), 0u) << text;
    // The answered message's MSGID, address and serial together, comes back unchanged in the REPLY
    // line.
    EXPECT_NE(text.find("\x01REPLY: 1:2/3 0000abcd\n"), std::string::npos) << text;
    size_t first = text.find("BB>Shall we eat at noon?\n"), second = text.find("BB>The usual place.\n"),
           typed = text.find("Sounds good\n");
    // npos is the largest size_t, so a missing later line would pass the order checks below; all
    // three are therefore required first.
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    ASSERT_NE(typed, std::string::npos) << text;
    EXPECT_LT(first, second);
    EXPECT_LT(second, typed);
}

TEST_F(WritingMessages, AFullScreenReplyCopiesALineFromTheQuoteWindow)
{
    lay_tree();
    add_user("Sam Sysop", "secret", 255);
    choose_full_screen_editor();
    seed_message(0, "Bob Brown", "All", "Lunch plans", "Shall we eat at noon?\nThe usual place.\n");
    // 0x11 is Ctrl-Q, which switches between text and quote window; Enter inside the window copies
    // the line. 0x0c (Ctrl-L) redraws the screen and 0x1a (Ctrl-Z) saves.
    std::string seen = call({{"m\r", MESSAGES},
                             {"r\r", R"(Read your private messages\S* \(Y/n\)\? )"},
                             {"y", READ},
                             {"r", "Sam Sysop +\\S*$"},
                             {"\r", YESNO},  // private?
                             {"n", YESNO},   // change anything?
                             {"n", YESNO},   // attach files?
                             {"n", YESNO},   // quote?
                             {"y", "Quote window: CTRL-Q switch, CTRL-K kill window"},
                             // Into the window, copy its first line, back to the text.
                             {"\x11\r\x11My answer", "My answer"},
                             {"\x0c", "full-screen editor.*My answer"},
                             {"\x1a", READ},
                             {"s", MESSAGES},
                             {"q\r", TOP}});
    // The answer to Ctrl-L holds the whole screen drawn anew, so rows can be checked by their
    // index.
    std::string screen = key_answer(seen, 11);
    std::vector<std::string> rows = screen_rows(screen);
    // Guards the fixed indexes below, the highest of which is 14.
    ASSERT_GE(rows.size(), 16u) << joined(rows);
    // Only the first 25 characters are compared, a blank and the 24 of the quoted line, so
    // whatever fills the rest of the row does not matter.
    EXPECT_EQ(rows[3].substr(0, 25), " BB>Shall we eat at noon?") << joined(rows);
    EXPECT_EQ(rows[4].substr(0, 10), " My answer") << joined(rows);
    EXPECT_NE(rows[14].find("Quote window: CTRL-Q switch, CTRL-K kill window"), std::string::npos) << joined(rows);
    EXPECT_TRUE(has_row(rows, "BB>The usual place.")) << joined(rows);
    // The copied line keeps the quote colour; the typed one has the text's.
    EXPECT_NE(row_colours(screen, 3)[2], row_colours(screen, 4)[2]);

    std::vector<STOREDMSG> area = stored_messages(0);
    ASSERT_EQ(area.size(), 2u);
    EXPECT_EQ(area[1].header.reply_to, 1);
    const std::string& text = area[1].text;
    EXPECT_NE(text.find("BB>Shall we eat at noon?\nMy answer\n"), std::string::npos) << text;
    // The second quoted line was seen in the window but never copied, so it must not be in the
    // stored text.
    EXPECT_EQ(text.find("The usual place"), std::string::npos) << text;
}

TEST_F(WritingMessages, TheFullScreenEditorsWordMovesAndEraseKeyReachAnAnsiCaller)
{
    lay_tree();
    add_user("Sam Sysop", "secret", 255);
    choose_full_screen_editor();
    // ESC [ L is the code of Ctrl-Home; Ctrl-A and Ctrl-F are the word
    // moves' WordStar keys.
    const std::string typing = "throw this away\x1b[L"
                               "alpha beta gamma\x01X\x01\x01Y\x06Z";
    // A new message asks for subject and addressee, which the reply took from the answered
    // message.
    std::string seen = call({{"m\r", MESSAGES},
                             {"p\r", "Subject: "},
                             {"Word keys\r", "Sam Sysop +\\S*$"},
                             {"\r", "To: "},
                             {"All\r", YESNO},  // change anything?
                             {"n", YESNO},      // attach files?
                             {"n", "Insert"},
                             {typing, "ZXgamma"},
                             {"\x0c", "full-screen editor.*ZXgamma"},  // Ctrl-L: the whole screen again
                             {"\x1a", MESSAGES},
                             {"q\r", TOP}});
    std::vector<std::string> rows = screens_rows(key_answer(seen, 9));
    // Ctrl-A goes to the start of gamma, where X makes "Xgamma". Two more go back over that word
    // to beta, where Y makes "Ybeta". Ctrl-F moves on to "Xgamma", and Z makes "ZXgamma".
    EXPECT_TRUE(has_row(rows, " alpha Ybeta ZXgamma")) << joined(rows);
    EXPECT_FALSE(has_row(rows, "throw")) << joined(rows);
    EXPECT_TRUE(has_row(screens_rows(key_answer(seen, 10)), "Message posted."));

    std::vector<STOREDMSG> area = stored_messages(0);
    // Nothing was seeded here, so the new message is the only one in the area.
    ASSERT_EQ(area.size(), 1u);
    EXPECT_STREQ(area[0].header.subject, "Word keys");
    const std::string& text = area[0].text;
    EXPECT_NE(text.find("alpha Ybeta ZXgamma\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("throw"), std::string::npos) << text;
}

}  // namespace

namespace {

// The colour codes the editors store at the start of lines (Ctrl-P and an
// attribute) reach the caller as colours: no raw byte of them, no bell.
TEST_F(WritingMessages, ColourCodesInAStoredMessageReachTheCallerAsColours)
{
    lay_tree();
    add_user("Sam Sysop", "secret", 255);
    seed_message(0, "Bob Brown", "All", "Colours",
                 "\x01MSGID: 1:2/3 0000abce\n\x10\x07Plain grey words.\n\x10\x0bI like files.\n");
    std::string seen = call({{"m\r", MESSAGES},
                             {"r\r", R"(Read your private messages\S* \(Y/n\)\? )"},
                             {"y", READ},
                             {"s", MESSAGES},
                             {"q\r", TOP}});
    std::string read_bytes = key_answer(seen, 3);
    size_t at = read_bytes.find("I like files.");
    ASSERT_NE(at, std::string::npos) << read_bytes;
    EXPECT_EQ(read_bytes.find('\x10'), std::string::npos) << "no colour code byte reaches the caller";
    // The attribute of the grey line is 0x07, the same byte as the bell, so a code passed through
    // raw would ring at the caller's end.
    EXPECT_EQ(read_bytes.find('\x07'), std::string::npos) << "no bell";
    std::vector<std::string> rows = screen_rows(read_bytes);
    int row = -1;
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r].rfind("I like files.", 0) == 0) row = static_cast<int>(r);
    ASSERT_GE(row, 0) << joined(rows);
    // The attribute counts blue as 1 and red as 4, the ANSI colour the other way round. 0x0B is
    // bright (8) plus green and blue (2 + 1); in ANSI order that is 8 + 2 + 4 = 14.
    EXPECT_EQ(row_colours(read_bytes, row)[0], 14) << "attribute 0x0B is bright cyan";
    EXPECT_TRUE(has_row(rows, "Plain grey words.")) << joined(rows);
}

}  // namespace
