// Adding a quote on a scripted line, and a quote shown by its display code.
#include <string>

#include "extras/quotes/quotes.h"
#include "platform/terminal/terminal.h"
#include "session/dispatch/dispatch.h"
#include "session/menufiles/menu_files.h"
#include "tests/support/session_call.h"

namespace {

// Calls the add command with its data as a menu would pass it, on a temporary drive where the
// quote files are made.
class QuoteCall : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("quotecall");
        load_numbered_prompts();
    }

    void add(const char* data)
    {
        std::string text = data;
        MENUCMD cmd = {};
        cmd.data = text.data();
        cmd.data_len = static_cast<uint16_t>(text.size());
        add_quote_command(&cmd);
    }
};

// A bare name gets the .txt ending, and empty data falls back to quotes.txt. The file is created
// when it does not exist yet.
TEST_F(QuoteCall, TheTypedLineGoesToTheNamedFile)
{
    answers({{"[P104]", "Look before you leap.\r"}});
    add("jokes");
    EXPECT_EQ(file("jokes.txt"), "Look before you leap.\r\n");
    answers({{"[P104]", "Second.\r"}});
    add("");
    EXPECT_EQ(file("quotes.txt"), "Second.\r\n");
}

TEST_F(QuoteCall, AnEmptyAnswerStoresNoBlankQuote)
{
    put("quotes.txt", "Kept.\r\n");
    answers({{"[P104]", "\r"}});
    add("");
    EXPECT_EQ(file("quotes.txt"), "Kept.\r\n");
}

TEST_F(QuoteCall, NamesWithPathPartsAreRefused)
{
    // No answer is scripted for either call: a name with a path part ends in the error message and
    // leaves no file outside the drive.
    add("..\\evil");
    add("SUB\\x");
    EXPECT_NE(sent().find("Unable to open quotes file"), std::string::npos);
    EXPECT_FALSE(exists("../evil.txt"));
}

TEST_F(QuoteCall, TheDisplayCodeShowsTheQuoteAsText)
{
    put("jokes.txt", "A \x1b[2Jsmile\r\nsecond\r\n");
    // The code is replaced in the middle of the surrounding text, with the escape byte as a dot.
    // It also moves the place on, so the same code gives the second line next time.
    out_printf("[\x1cQ\"jokes\"]");
    std::string shown = sent();
    EXPECT_EQ(shown.find("\x1b[2Jsmile"), std::string::npos);
    EXPECT_NE(shown.find("[A .[2Jsmile]"), std::string::npos) << shown;
    out_printf("[\x1cQ\"jokes\"]");
    EXPECT_NE(sent().find("[second]"), std::string::npos);
}

}  // namespace
