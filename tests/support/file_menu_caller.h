// The transfer tests' caller of the shipped board: logged on over telnet
// and standing at the file menu, with test files listed in an area.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "layouts/filearea.h"
#include "layouts/text_field.h"
#include "tests/support/transfer_caller.h"
#include "tests/support/zmodem_peer.h"

// The end of the file menu's prompt, after its colour codes.
inline constexpr const char* FILE_MENU = "(L,N,S,T,V,D,U,A,?,Q or an area number)";

struct TESTFILE {
    const char* name;
    size_t size;
    bool all_bytes;
};

// The transfer tests' files of the shipped area, after its four text
// files. The second is whole Xmodem blocks, so that a single-file
// protocol's padding leaves it as it is.
inline constexpr TESTFILE AREA_TEST_FILES[] = {
    {"BATCH1.BIN", 300000, false},
    {"BATCH2.BIN", 256 * 40, true},
    {"BATCH3.BIN", 1, false},
};

// Writes each file into files_dir (host) and appends its valid entry,
// uploaded by the sysop as C:\BBS\FILES\<name>, to the list at list_path.
inline void list_test_files(const std::string& list_path, const std::string& files_dir, uint32_t seed,
                            const char* description)
{
    std::ofstream list(list_path, std::ios::binary | std::ios::app);
    for (const TESTFILE& f : AREA_TEST_FILES) {
        ASSERT_TRUE(write_test_file(files_dir + "/" + f.name, f.size, seed++, f.all_bytes));
        FILEENTRY e{};
        set_text_field(e.path, (std::string("C:\\BBS\\FILES\\") + f.name).c_str());
        set_text_field(e.description, description);
        set_text_field(e.uploader, "Ann Sysop");
        e.size = static_cast<int32_t>(f.size);
        e.upload_date = 1700000000;
        e.file_date = 1700000000;
        e.ext_desc_offset = -1;
        e.flags = FILEENTRY_VALID;
        list.write(reinterpret_cast<const char*>(&e), sizeof e);
    }
}

// Answers the terminal questions, logs on as name and goes to the file menu.
inline void log_on_to_file_menu(TELNETCALLER& t, const std::string& name, const std::string& password = "secret")
{
    ASSERT_TRUE(t.connected());
    ASSERT_TRUE(t.expect("\033[6n")) << t.screen();
    t.send("\033[24;80R");
    ASSERT_TRUE(t.expect("(Y/n)? ")) << t.screen();
    t.send("y");
    ASSERT_TRUE(t.expect("Your name or alias: ")) << t.screen();
    t.send(name + "\r");
    ASSERT_TRUE(t.expect("Password: ")) << t.screen();
    t.send(password + "\r");
    ASSERT_TRUE(t.expect("Main menu")) << t.screen();
    t.send("f\r");
    ASSERT_TRUE(t.expect(FILE_MENU)) << t.screen();
}

// Tags the files of those numbers (as typed: "5,6 7") at the file menu.
inline void tag_files(TELNETCALLER& t, const std::string& numbers)
{
    t.send("t\r");
    ASSERT_TRUE(t.expect("Tag file numbers: ")) << t.screen();
    t.send(numbers + "\r");
    ASSERT_TRUE(t.expect(FILE_MENU)) << t.screen();
}

// At the queue's choice (D/a/e/r/g/?): how ('d' download, 'g' download and
// log off), no list of descriptions (asked before the protocol, so that no
// byte of the caller's receiver can answer it), then the protocol's key.
inline void send_queue_with(TELNETCALLER& t, char how, char protocol)
{
    ASSERT_TRUE(t.expect("(D/a/e/r/g/?)")) << t.screen();
    t.send(std::string(1, how));
    ASSERT_TRUE(t.expect("Add a list of the files and their descriptions")) << t.screen();
    ASSERT_TRUE(t.expect("(Y/n)? ")) << t.screen();
    t.send("n");
    ASSERT_TRUE(t.expect("Protocol (Enter to quit): ")) << t.screen();
    t.send(std::string(1, protocol));
}
