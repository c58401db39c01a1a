// A real telnet caller on the shipped file area: the list of an area paged
// through, with the extended descriptions, the new files since a typed
// date, and a boolean search of every area with the hits highlighted; as
// the caller's terminal shows them (libvterm cells).

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "layouts/filearea.h"
#include "layouts/text_field.h"
#include "layouts/userrec.h"
#include "tests/session/e2e/board.h"

namespace {

constexpr const char* FILES = R"(Files [^(]*\(L,N,S,T,V,D,U,A,\?,Q or an area number\))";
constexpr const char* PAUSE = R"(\(C/s/n/\?\)\S*\? )";
constexpr int EXTRA_ENTRIES = 24;

class FileListingCall : public BoardTest {
protected:
    // Entries for files that are not on the disk (offline), dated 2020, so
    // the shipped area's list runs over more than one page.
    void add_offline_entries()
    {
        std::ofstream out(root + "/BBS/FILEXFER/0.lst", std::ios::binary | std::ios::app);
        for (int i = 1; i <= EXTRA_ENTRIES; ++i) {
            FILEENTRY e;
            memset(&e, 0, sizeof e);
            std::string name = "EXTRA" + std::to_string(100 + i) + ".ZIP";
            set_text_field(e.path, ("C:\\BBS\\FILES\\" + name).c_str());
            set_text_field(e.description, ("Offline archive number " + std::to_string(i)).c_str());
            set_text_field(e.uploader, "Sysop");
            e.upload_date = 1577836800;  // 1 January 2020
            e.size = -1;
            e.ext_desc_offset = -1;
            e.flags = FILEENTRY_VALID;
            out.write(reinterpret_cast<const char*>(&e), sizeof e);
        }
    }
    static int row_of(const std::vector<std::string>& rows, const std::string& text)
    {
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r].find(text) != std::string::npos) return static_cast<int>(r);
        return -1;
    }
};

TEST_F(FileListingCall, ListPageScanAndSearchTheShippedArea)
{
    lay_tree();
    add_offline_entries();
    add_user("Lee Level", "secret", 20, USERF_PAUSE);
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"f\r", FILES},
        {"l\r", R"(Files to list \(Enter for all\): )"},
        {"\r", PAUSE},  // 3: the first page
        {"c", PAUSE},   // 4: the rest, then the end of the area
        {"\r", FILES},  // 5
        {"n\r", R"(\(MM/DD/YY, Enter for [0-9/]+\)\S*: )"},
        {"12/04/25\r", PAUSE},  // 7
        {"\r", FILES},
        {"s\r", R"(\(words, AND, OR, NOT, parentheses, "quotes"\)\S*: )"},
        {"(telnet or rules) and not face\r", PAUSE},  // 10
        // The other areas are searched too; their lines stay until read.
        {"\r", R"(Press \[Enter\] to continue )"},
        {"\r", FILES},
        {"q\r", R"(Main menu [^(]*\(([A-Z?],)+[A-Z?]\))"},
    };
    int step = -1;
    std::string seen = call_with_keys("Lee Level", "secret", pairs, &step);
    ASSERT_EQ(step, 0) << "the caller stopped at step " << step << " (11 is the first key):\n"
                       << seen.substr(seen.size() > 4000 ? seen.size() - 4000 : 0);

    // The first page: the header, the shipped entries with their extended
    // descriptions, the first offline ones, and the pause.
    std::vector<std::string> first = screen_rows(key_answer(seen, 3));
    EXPECT_TRUE(has_row(first, "Files in General Files (area 0)")) << joined(first);
    EXPECT_TRUE(has_row(first, "1    VELNOR.TXT")) << joined(first);
    EXPECT_TRUE(has_row(first, "About this board and how to find your files")) << joined(first);
    EXPECT_TRUE(has_row(first, "What Velnor is, where the file areas are, and examples")) << joined(first);
    EXPECT_TRUE(has_row(first, "Terminal settings for the box characters and ANSI colour.")) << joined(first);
    EXPECT_TRUE(has_row(first, "5    EXTRA101.ZIP")) << joined(first);
    EXPECT_FALSE(has_row(first, "EXTRA124.ZIP")) << joined(first);
    // The next page goes on where the first stopped, to the footer.
    std::vector<std::string> rest = screens_rows(key_answer(seen, 4));
    EXPECT_TRUE(has_row(rest, "28   EXTRA124.ZIP")) << joined(rest);
    EXPECT_FALSE(has_row(rest, "VELNOR.TXT")) << joined(rest);
    EXPECT_TRUE(has_row(rest, "28 files, 1 KB")) << joined(rest);

    // Since 4 December 2025: only the last shipped file.
    std::vector<std::string> scan = screen_rows(key_answer(seen, 7));
    EXPECT_TRUE(has_row(scan, "ASCIIART.TXT")) << joined(scan);
    EXPECT_FALSE(has_row(scan, "VELNOR.TXT")) << joined(scan);
    EXPECT_FALSE(has_row(scan, "RULES.TXT")) << joined(scan);
    EXPECT_FALSE(has_row(scan, "EXTRA")) << joined(scan);

    // The search: over the areas open to the caller, the hits with the
    // terms in the highlight colour.
    std::string found_bytes = key_answer(seen, 10);
    std::vector<std::string> found = screen_rows(found_bytes);
    EXPECT_TRUE(has_row(found, "RULES.TXT")) << joined(found);
    EXPECT_TRUE(has_row(found, "TELNET.TXT")) << joined(found);
    EXPECT_FALSE(has_row(found, "VELNOR.TXT")) << joined(found);
    EXPECT_FALSE(has_row(found, "ASCIIART.TXT")) << joined(found);
    // A hit is printed as its term is kept, in upper case.
    int r = row_of(found, "How to call with TELNET in a UTF-8 terminal");
    ASSERT_GE(r, 0) << joined(found);
    std::vector<int> colours = row_colours(found_bytes, r);
    // The hit in the description (the file name holds the word too).
    size_t plain = found[r].find("How");
    size_t term = found[r].find("TELNET", plain);
    ASSERT_NE(term, std::string::npos);
    EXPECT_NE(colours[term], colours[plain]) << joined(found);
    EXPECT_EQ(colours[term], colours[term + 5]);
    EXPECT_NE(colours[term + 6], colours[term]);
}

}  // namespace
