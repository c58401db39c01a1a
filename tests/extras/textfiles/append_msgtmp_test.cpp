/*
 * Appends the work file msgtmp to an open stream and checks the result, the bytes added and
 * whether the work file is still there. The fixture points the configured temp directory at a
 * drive W: of its own, so that the code under test meets the very file which the tests write and
 * look for by its host path.
 */
#include "extras/textfiles/text_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "store/records/runstate.h"
#include "tests/support/temp_board.h"

namespace {

class AppendMsgtmp : public TempBoardTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(open_board('W', "msgtmp"));
        set_text_field(state_.config.temp_dir, "W:\\");
        msgtmp_ = std::string(root_) + "/msgtmp";
    }
    void TearDown() override { close_board(); }
    void write_msgtmp(const std::string& text) { ASSERT_TRUE(write_host_file(msgtmp_, text)); }
    bool msgtmp_exists() { return access(msgtmp_.c_str(), F_OK) == 0; }
    static std::string contents(FILE* f) { return stream_contents(f); }
    std::string msgtmp_;
};

TEST_F(AppendMsgtmp, ModesKeepDeleteAndTerminate)
{
    struct Case {
        int16_t mode;
        bool kept;
    } cases[] = {{MSGTMP_KEEP, true}, {MSGTMP_DELETE, false}, {MSGTMP_DELETE_POST, false}, {MSGTMP_DELETE_NUL, false}};
    for (const Case& c : cases) {
        // Written anew for each mode, since three of the four remove it.
        write_msgtmp("Hello\r\nWorld\r\n");
        FILE* dst = tmpfile();
        fputs("old:", dst);
        EXPECT_EQ(append_msgtmp(dst, c.mode), 0) << c.mode;
        std::string want = "old:Hello\r\nWorld\r\n";
        // Only this mode adds a closing NUL, which std::string compares like any other byte.
        if (c.mode == MSGTMP_DELETE_NUL) want += '\0';
        EXPECT_EQ(contents(dst), want) << c.mode;
        EXPECT_EQ(msgtmp_exists(), c.kept) << c.mode;
        fclose(dst);
    }
}

TEST_F(AppendMsgtmp, ThreeBytesCountAsNoTextButAreStillDeleted)
{
    write_msgtmp("Hi\n");
    FILE* dst = tmpfile();
    // Nothing is appended here, not even the NUL that this mode adds after a text.
    EXPECT_EQ(append_msgtmp(dst, MSGTMP_DELETE_NUL), -1);
    EXPECT_EQ(contents(dst), "");
    EXPECT_FALSE(msgtmp_exists());
    fclose(dst);
}

TEST_F(AppendMsgtmp, MissingWorkFileIsMinusOne)
{
    FILE* dst = tmpfile();
    EXPECT_EQ(append_msgtmp(dst, MSGTMP_DELETE), -1);
    EXPECT_EQ(contents(dst), "");
    fclose(dst);
}

}  // namespace
