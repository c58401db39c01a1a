// The logon with the real prompt layer and the default prompt file.
#include "tests/session/logon/logon_fixture.h"

#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_store.h"

namespace {

class LogonPrompts : public LogonCall {
protected:
    void SetUp() override
    {
        // The base SetUp creates the drive and loads the numbered prompts, so the copy has to come
        // after it, must be allowed to overwrite that file, and needs a second load to take
        // effect.
        LogonCall::SetUp();
        std::filesystem::copy_file(std::string(VL_SOURCE_DIR) + "/data/default/SYSTEM/PROMPTS.TXT",
                                   root + "/SYS/PROMPTS.TXT", std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(load_prompts(), PROMPTLOAD_OK);
    }
};

}  // namespace

TEST_F(LogonPrompts, TheCallerSeesTheSystemsOwnTexts)
{
    ASSERT_EQ(add_member("Night Owl", "Hoot9"), 0);
    state.config.password_tries = 2;
    // With two tries allowed, the second password still counts. It is typed in small letters
    // although "Hoot9" was stored, since case does not matter.
    answers({{"alias: ", "night owl\r"}, {"Password: ", "nope\r"}, {"Password: ", "hoot9\r"}});
    ASSERT_EQ(logon(0), 1);
    std::string out = sent();
    EXPECT_NE(out.find("Your name or alias: "), std::string::npos);
    EXPECT_NE(out.find("Wrong password."), std::string::npos);
    EXPECT_EQ(out.find("hoot9"), std::string::npos);
    EXPECT_EQ(out.find("nope"), std::string::npos);
    EXPECT_STREQ(state.session.user.alias, "Night Owl");
}
