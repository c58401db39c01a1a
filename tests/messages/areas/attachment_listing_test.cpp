/*
 * Lists the files attached to a message and attaches new ones, for a caller at the local keyboard
 * and for a remote one. Finished attachments lie in a directory named after the area and message,
 * while new ones collect in a .tmp composing directory under the same attach path. Local files are
 * copied in by DOS pattern; remote files arrive through the upload function of the file base,
 * which a test replaces.
 */
#include "messages/areas/attachment_listing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "layouts/text_field.h"
#include "platform/input/bios_keyboard.h"
#include "session/providers/file_base.h"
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
    // Message 300 is 0x012c and area 12 is 0x000c, which together give the directory name 000c012c
    // used above.
    h.number = 300;
    list_attachments(&h, 12);
    // One header comes first and then one line for each of the two files.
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
    // The keys go into the keyboard buffer before the call, as a local caller's answer is read
    // from there. The upper-case pattern must match the lower-case names, and three.bin must stay
    // behind.
    for (char c : std::string("C:\\DOCS\\*.TXT\r")) bios_stuff_key(static_cast<uint8_t>(c));
    MSGHDR h = {};
    attach_files(&h, 5);
    EXPECT_EQ(h.attr & MSGATTR_FILE_ATTACHED, MSGATTR_FILE_ATTACHED);
    EXPECT_EQ(file("ATTACH/00051.tmp/one.txt"), "1");
    EXPECT_EQ(file("ATTACH/00051.tmp/two.txt"), "2");
    EXPECT_FALSE(exists("ATTACH/00051.tmp/three.bin"));
}

// A remote caller uploads into the composing directory: what the upload
// was asked for, and whether it leaves a file there.
std::string upload_asked;
std::string upload_leaves;  // host path of the file the upload writes, or empty
// Takes the place of the upload: it notes the path it was given and returns 1 if it wrote a file,
// otherwise 0.
int16_t upload_stand_in(const char* options)
{
    upload_asked = options;
    if (upload_leaves.empty()) return 0;
    FILE* f = std::fopen(upload_leaves.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fputs("sent", f);
    std::fclose(f);
    return 1;
}

TEST_F(AttachmentCall, ARemoteCallerUploadsIntoTheComposingDirectory)
{
    // The installed table is kept and only upload_files is changed in a copy. The checks up to the
    // restore at the end are EXPECTs, which let the test run on and put the table back even when
    // one fails.
    FILEBASE before = file_base();
    FILEBASE with_upload = before;
    with_upload.upload_files = upload_stand_in;
    install_file_base(with_upload);
    set_caller(TERM_ANSI);
    struct CASE {
        bool sends;
        uint16_t attr;
    } cases[] = {{true, MSGATTR_FILE_ATTACHED}, {false, 0}};
    for (const CASE& c : cases) {
        upload_leaves = c.sends ? root + "/ATTACH/00051.tmp/sent.zip" : "";
        MSGHDR h = {};
        attach_files(&h, 5);
        EXPECT_EQ(upload_asked, "C:\\ATTACH\\00051.tmp\\") << "a directory, with its backslash";
        EXPECT_EQ(h.attr & MSGATTR_FILE_ATTACHED, c.attr) << c.sends;
        EXPECT_EQ(exists("ATTACH/00051.tmp"), c.sends) << "an empty composing directory is removed";
        // The file is removed so that the second case starts with an empty composing directory.
        // Left behind, it would keep that directory from being removed.
        if (c.sends) {
            EXPECT_EQ(file("ATTACH/00051.tmp/sent.zip"), "sent");
            ::unlink((root + "/ATTACH/00051.tmp/sent.zip").c_str());
        }
    }
    install_file_base(before);
}

}  // namespace
