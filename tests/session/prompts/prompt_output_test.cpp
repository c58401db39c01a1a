#include "tests/session/prompts/prompt_fixture.h"

class PromptOutputTest : public PromptTest {
protected:
    std::string data(const std::string& line, std::vector<const char*> args)
    {
        EXPECT_EQ(load(":t:" + line + "\r\n"), 0);
        EXPECT_EQ(print_named_prompt_data("t", static_cast<uint16_t>(args.size()), args.data()), 0);
        return text_sent();
    }
};

TEST_F(PromptOutputTest, DataFillsArguments)
{
    EXPECT_EQ(data("Hello /DATA0, you have /DATA1 messages", {"Ann", "3"}), "Hello Ann, you have 3 messages");
    EXPECT_EQ(data("/DATA0.3!", {"Abcdef"}), "Abc!");
    EXPECT_EQ(data("[/DATA5]", {"a"}), "[]");
    EXPECT_EQ(data("[/DATA1]", {"a", nullptr}), "[]");
}

TEST_F(PromptOutputTest, IdataShowsTheRestOnlyWhenPresent)
{
    EXPECT_EQ(data("a/IDATA1 has one", {"x", "y"}), "a has one");
    EXPECT_EQ(data("a/IDATA1 has one", {"x", nullptr}), "a");
    EXPECT_EQ(data("a/IDATA!1 has none", {"x", nullptr}), "a has none");
    EXPECT_EQ(data("a/IDATA!1 has none", {"x", "y"}), "a");
    EXPECT_EQ(data("a/IDATA7 never", {"x"}), "a");
    EXPECT_EQ(data("a/idata!7 unusable counts as absent", {"x"}), "a unusable counts as absent");
}

TEST_F(PromptOutputTest, FlagChoosesOneOfTwoTexts)
{
    EXPECT_EQ(data("/FLAG2Yes~No~.", {"a", "b", "c"}), "Yes.");
    EXPECT_EQ(data("/FLAG2Yes~No~.", {"a", "b", nullptr}), "No.");
    EXPECT_EQ(data("/FLAG0Yes~No", {"a"}), "Yes~No");
}

TEST_F(PromptOutputTest, BdataPicksAnItem)
{
    EXPECT_EQ(data("/BDATA0,1,3,one|two|three|!", {"2"}), "two!");
    EXPECT_EQ(data("/BDATA0,1,3,one|two|three|!", {"5"}), "!");
    EXPECT_EQ(data("/BDATA0,1,3,one|two", {"2"}), "");  // a missing '|' ends the line
}

TEST_F(PromptOutputTest, TimeFormatsSecondsSince1970)
{
    EXPECT_EQ(data("at /TIME0\"%H:%M\" ok", {"0"}), "at 00:00 ok");
    EXPECT_EQ(data("at /TIME0\"%Y-%m-%d\"", {"1790000000"}), "at 2026-09-21");
    EXPECT_EQ(data("/TIME0\"%H", {"0"}), "\"%H");
}

TEST_F(PromptOutputTest, CentreIndentsAndUnderlines)
{
    EXPECT_EQ(data("/C=10X", {}), std::string(35, ' ') + "X");
    std::string twenty(20, 'a');
    set_caller(TERM_ASCII);
    std::string got = data("/C=D0,UL/DATA0", {twenty.c_str()});
    // The cursor stood past column 31 after the first line: a line feed first.
    EXPECT_EQ(got, "\r\n" + std::string(30, ' ') + twenty + "\r\n" + std::string(30, ' ') + std::string(20, '-'));
}

TEST_F(PromptOutputTest, SlashWithoutCodeIsText) { EXPECT_EQ(data("and/or /x", {}), "and/or /x"); }

TEST_F(PromptOutputTest, ArgumentsNeverRunCodes)
{
    // An alias holding a display code (FS l clears the screen, FS x runs a
    // command) and a colour code: printed as text, nothing acts.
    EXPECT_EQ(data("<</DATA0>>", {"ev\x1cl\x1cx\"rm\"\x10\x4fil"}), "<<ev.l.x\"rm\".Oil>>");
    EXPECT_NE(row_text(term(), 0).find("<<ev.l.x"), std::string::npos);
}

TEST_F(PromptOutputTest, FormattedPrompts)
{
    ASSERT_EQ(load(":more:one /DATA two /DATA\r\n:wait prompt:/DATA2-/DATA0 /DATA12|\r\n"), 0);
    ASSERT_EQ(print_prompt_fmt(3, "%d", 42), 0);
    EXPECT_EQ(text_sent(), "one 42 two /DATA");
    ASSERT_EQ(print_input_prompt_fmt(18, "%s", "a~b~c"), 0);
    EXPECT_EQ(text_sent(), "c-a |");
}

namespace {

LINE* hanging_up = nullptr;

// The caller hangs up while the node waits for a key.
int hang_up_on_wait(pollfd*, nfds_t, int)
{
    if (hanging_up) set_script_signals(hanging_up, LINE_CTS | LINE_DSR);
    return 0;
}

}  // namespace

TEST_F(PromptOutputTest, PrintPromptStopsWhenTheCallEnds)
{
    // The head waits for a key (FS W), and the caller hangs up meanwhile.
    ASSERT_EQ(load(":more:head\x1cW\r\nline1\r\nline2\r\n"), 0);
    hanging_up = &line;
    use_poll(hang_up_on_wait);
    ASSERT_EQ(print_prompt(3), 0);
    hanging_up = nullptr;
    EXPECT_EQ(state.session.logged_off, 1);
    EXPECT_EQ(row_text(term(), 0), "head");
    // An input prompt is printed whole even when the call ends during it.
    state.session.logged_off = 0;
    set_caller(TERM_ANSI);
    set_script_signals(&line, LINE_DCD | LINE_CTS | LINE_DSR);
    hanging_up = &line;
    ASSERT_EQ(print_input_prompt(3), 0);
    hanging_up = nullptr;
    EXPECT_EQ(state.session.logged_off, 1);
    EXPECT_NE(row_text(term(), 0).find("headline1line2"), std::string::npos) << row_text(term(), 0);
}

TEST_F(PromptOutputTest, HeadWithoutFinalBackslash)
{
    ASSERT_EQ(load(":yesno:YN\\\r\n"), 0);
    char head[PROMPT_LINE_SIZE];
    get_prompt_head(0, head);
    EXPECT_STREQ(head, "YN");
    get_prompt_head(3, head);
    EXPECT_STREQ(head, "");
}

TEST_F(PromptOutputTest, FileReferencePrintsMessageText)
{
    put("SYS/BBSDESC.TXT", "skip me\r\nA long\r\ndescription\r\n");
    char* ref = new_prompt_file_ref(9, "C:\\SYS\\bbsdesc.txt");
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(data("[/DATA0]", {ref}), "[A long\r\ndescription\r\n]");
    free_prompt_argument(ref);
    ref = new_prompt_file_ref(1000, "C:\\SYS\\bbsdesc.txt");
    EXPECT_EQ(data("[/DATA0]", {ref}), "[]");
    free_prompt_argument(ref);
}

TEST_F(PromptOutputTest, AnArgumentThatLooksLikeAFileReferenceIsText)
{
    put("SYS/BBSDESC.TXT", "secret text\r\n");
    // A caller's text with the bytes of a reference: the marker, offset 0,
    // a path. It is shown as text (control bytes as '.'), the file is not.
    std::vector<char> fake(6 + 32, 0);
    fake[0] = 1;
    std::strcpy(&fake[5], "C:\\SYS\\bbsdesc.txt");
    std::string got = data("[/DATA0]", {fake.data()});
    EXPECT_EQ(got.find("secret"), std::string::npos) << got;
    EXPECT_EQ(got, "[.]");
    // Nor does a freed reference's address make a later text one.
    char* ref = new_prompt_file_ref(0, "C:\\SYS\\bbsdesc.txt");
    free_prompt_argument(ref);
    char* text = static_cast<char*>(std::malloc(fake.size()));
    std::memcpy(text, fake.data(), fake.size());
    EXPECT_EQ(data("[/DATA0]", {text}).find("secret"), std::string::npos);
    std::free(text);
}
