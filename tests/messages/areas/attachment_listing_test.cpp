#include "messages/areas/attachment_listing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "layouts/text_field.h"
#include "platform/input/bios_keyboard.h"
#include "tests/support/session_call.h"

namespace {

class AttachmentCall : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("msgatch");
        ::mkdir((root + "/ATTACH").c_str(), 0755);
        set_text_field(state.config.attach_dir, "C:\\ATTACH");
        load_numbered_prompts();
    }
};

TEST_F(AttachmentCall, ListsTheFilesOfAMessage)
{
    set_caller(TERM_ANSI);
    ::mkdir((root + "/ATTACH/000c012c").c_str(), 0755);
    put("ATTACH/000c012c/a.zip", "12345");
    put("ATTACH/000c012c/b.txt", "x");
    MSGHDR h = {};
    h.number = 300;
    list_attachments(&h, 12);
    EXPECT_EQ(shown_prompts(),
              (std::vector<int>{PROMPT_LIST_ATCH_FILES_HDR, PROMPT_LIST_ATCH_FILES_FMT, PROMPT_LIST_ATCH_FILES_FMT}));
}

TEST_F(AttachmentCall, TheLocalSysopNamesFilesToAttach)
{
    set_local_call();
    ::mkdir((root + "/DOCS").c_str(), 0755);
    put("DOCS/one.txt", "1");
    put("DOCS/two.txt", "2");
    put("DOCS/three.bin", "3");
    for (char c : std::string("C:\\DOCS\\*.TXT\r")) bios_stuff_key(static_cast<uint8_t>(c));
    MSGHDR h = {};
    attach_files(&h, 5);
    EXPECT_EQ(h.attr & MSGATTR_FILE_ATTACHED, MSGATTR_FILE_ATTACHED);
    EXPECT_EQ(file("ATTACH/00051.tmp/one.txt"), "1");
    EXPECT_EQ(file("ATTACH/00051.tmp/two.txt"), "2");
    EXPECT_FALSE(exists("ATTACH/00051.tmp/three.bin"));
}

TEST_F(AttachmentCall, ARemoteCallersUploadIsNotThereYet)
{
    set_caller(TERM_ANSI);
    MSGHDR h = {};
    attach_files(&h, 5);
    EXPECT_EQ(h.attr & MSGATTR_FILE_ATTACHED, 0);
    EXPECT_FALSE(exists("ATTACH/00051.tmp"));
    EXPECT_NE(text_sent().find("not available yet"), std::string::npos);
}

}  // namespace
