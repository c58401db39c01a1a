// The file list maintenance through the real program and a real telnet
// caller: the sysop adds files found on disk to the shipped area, moves an
// entry with its extended description and file to another area, and
// generates the file lists of three areas from the shipped diskdesc.ctl; a
// caller deletes an own upload and is never offered someone else's.

#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <string>
#include <vector>

#include "layouts/filearea.h"
#include "layouts/text_field.h"
#include "tests/session/e2e/board.h"
#include "tests/support/host_files.h"
#include "tests/support/list_entries.h"

namespace {

// The tests set up areas and files, play one scripted call and compare the lists, the area files
// and the disk with what the keys asked for. An area is a pair of files in FILEXFER: the .inf file
// holds its settings followed by the extended descriptions, the .lst file its entries. An entry
// points to its extended description by offset and to its file by DOS path, so the checks follow
// it to both. Lists are read into vectors and named() returns pointers into them, so a vector has
// to outlive its pointers.
constexpr const char* TOP = R"(Main menu [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* SYSOP = R"(Sysop [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* LISTS = R"(File lists [^(]*\(([A-Z?],)+[A-Z?]\))";
// The commands are spelled out because this prompt ends in words; the menus above match any list
// of letters.
constexpr const char* FILES = R"(Files [^(]*\(L,N,S,T,V,D,U,A,\?,Q or an area number\))";
constexpr const char* SPEC = R"(File names \(wildcards allowed\): )";
// Matches a question with either default. The script types its answer outright, so the default
// does not matter.
constexpr const char* YES_NO = R"(\((y/N|Y/n)\)\? )";
constexpr const char* COPY_LEAVE_MOVE = R"(Copy, leave or move \(C/L/M\)\? )";
// A fixed moment long past, so a file_date equal to it must come from the file on disk and not
// from the clock.
constexpr time_t FILE_TIME = 1000000000;
constexpr const char* ABOUT_ONE = "How the first file came to be\n\n";

class FileMaintenanceCall : public BoardTest {
protected:
    std::string fb() const { return root + "/BBS/FILEXFER/"; }
    // Clones the settings of area 0 and changes only the name and the upload directory. No more
    // than the first sizeof(FILEAREA) bytes are taken, so the extended descriptions of area 0 stay
    // behind and the new area has just what tail brings. The parameter hides the tail() method in
    // here.
    void put_area(int n, const char* name, const char* dir, const std::string& tail = "")
    {
        FILEAREA a{};
        std::string bytes = read(fb() + "0.inf");
        ASSERT_GE(bytes.size(), sizeof a);
        memcpy(&a, bytes.data(), sizeof a);
        set_text_field(a.name, name);
        set_text_field(a.upload_path, dir);
        ASSERT_TRUE(write_host_file(fb() + std::to_string(n) + ".inf",
                                    std::string(reinterpret_cast<const char*>(&a), sizeof a) + tail));
    }
    // Builds the record only; the file on disk and its true size are up to the test. An offset of
    // -1 means no extended description, and the file date stays zero.
    static FILEENTRY entry(const char* path, const char* desc, const char* uploader, int32_t size)
    {
        FILEENTRY e{};
        set_text_field(e.path, path);
        set_text_field(e.description, desc);
        set_text_field(e.uploader, uploader);
        e.upload_date = 1700000000;
        e.size = size;
        e.ext_desc_offset = -1;
        e.flags = FILEENTRY_VALID;
        return e;
    }
    // Writes the whole list again with the new records behind the old ones, so entries already
    // there keep their places.
    void append_entries(int area, const std::vector<FILEENTRY>& v)
    {
        std::string path = fb() + std::to_string(area) + ".lst";
        std::string bytes = read(path);
        bytes.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(FILEENTRY));
        ASSERT_TRUE(write_host_file(path, bytes));
    }
    std::vector<FILEENTRY> list_of(int area) { return entries_in(read(fb() + std::to_string(area) + ".lst")); }
    // Compares, with case, what follows the last backslash, or the whole path when there is none:
    // C:\BBS\FILES\NEWA.ZIP matches NEWA.ZIP. The first match wins, and nullptr means no entry.
    static const FILEENTRY* named(const std::vector<FILEENTRY>& v, const char* base)
    {
        for (const FILEENTRY& e : v) {
            const char* slash = strrchr(e.path, '\\');
            if (strcmp(slash ? slash + 1 : e.path, base) == 0) return &e;
        }
        return nullptr;
    }
    // A pointer into a list that is gone at once: keep the list first.
    static const FILEENTRY* named(std::vector<FILEENTRY>&& v, const char* base) = delete;
    // The times are set after the writing, since writing would set the modification time to now.
    void put_dated(const std::string& path, const std::string& bytes)
    {
        ASSERT_TRUE(write_host_file(path, bytes));
        struct utimbuf t {
            FILE_TIME, FILE_TIME
        };
        utime(path.c_str(), &t);
    }
    // True for a directory as well as for a file.
    bool exists(const std::string& path) const
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    // Keeps a failure message to the end of the call, where it stopped: of 5000 characters the
    // first 1000 are dropped.
    static std::string tail(const std::string& seen)
    {
        return seen.substr(seen.size() > 4000 ? seen.size() - 4000 : 0);
    }
};

TEST_F(FileMaintenanceCall, SysopAddsMovesAndGeneratesTheLists)
{
    lay_tree();
    add_user("Sam Sysop", "secret", 255);
    // INCOMING gets no area, it is only where the new files are added from. The directories come
    // first because the files below are written into them.
    for (const char* d : {"AREA1", "AREA2", "INCOMING"}) ASSERT_EQ(mkdir((root + "/BBS/" + d).c_str(), 0750), 0);
    put_area(1, "Games", "C:\\BBS\\AREA1\\");
    put_area(2, "Utilities", "C:\\BBS\\AREA2\\");
    // The size given is that of the four bytes written to the file below.
    append_entries(1, {entry("C:\\BBS\\AREA1\\GAME.ZIP", "A game to play", "Sam Sysop", 4)});
    ASSERT_TRUE(write_host_file(root + "/BBS/AREA1/GAME.ZIP", "game"));
    append_entries(2, {entry("C:\\BBS\\AREA2\\TOOL.ZIP", "A handy tool", "Sam Sysop", 4)});
    ASSERT_TRUE(write_host_file(root + "/BBS/AREA2/TOOL.ZIP", "tool"));
    // Five and seven bytes, so that the sizes in the list tell the two files apart.
    put_dated(root + "/BBS/INCOMING/NEWA.ZIP", "12345");
    put_dated(root + "/BBS/INCOMING/NEWB.ZIP", "1234567");
    // Kept in a variable because the pointer below leads into it.
    const std::vector<FILEENTRY> shipped_list = list_of(0);
    const FILEENTRY* shipped = named(shipped_list, "VELNOR.TXT");
    ASSERT_NE(shipped, nullptr);
    // An entry without an extended description could not show that the text moves along.
    ASSERT_GE(shipped->ext_desc_offset, 0);
    // Read now, because the move takes the file away from here.
    std::string velnor = read(root + "/BBS/FILES/VELNOR.TXT");

    int step = -1;
    // Typed text ends in \r, an answer of a single key does not. NEWA.ZIP has to be offered before
    // NEWB.ZIP, or the script stops at the pattern that names the file.
    std::string seen = call_with_keys("Sam Sysop", "secret",
                                      {
                                          {"s\r", SYSOP},
                                          {"i\r", LISTS},
                                          // 3: what lies in C:\BBS\INCOMING into the area the
                                          // sysop is in (0): NEWA.ZIP moved, NEWB.ZIP copied.
                                          {"a\r", SPEC},
                                          {"C:\\BBS\\INCOMING\\*.ZIP\r", YES_NO},
                                          {"n", R"(Add NEWA\.ZIP\?)"},
                                          {"y", "Enter description:"},
                                          {"The first new file\r", "Enter cost:"},
                                          {"0\r", "Enter Password:"},
                                          {"\r", R"(Add extended description\?)"},
                                          {"n", COPY_LEAVE_MOVE},
                                          {"m", R"(Add NEWB\.ZIP\?)"},
                                          {"y", "Enter description:"},
                                          {"The second new file\r", "Enter cost:"},
                                          {"2\r", "Enter Password:"},
                                          {"\r", R"(Add extended description\?)"},
                                          {"n", COPY_LEAVE_MOVE},
                                          {"c", LISTS},
                                          // 18: the shipped VELNOR.TXT, extended description and
                                          // file, to area 2.
                                          {"m\r", SPEC},
                                          {"VELNOR.TXT\r", "Destination area: "},
                                          {"2\r", COPY_LEAVE_MOVE},
                                          {"m", LISTS},
                                          // 22: the lists of areas 0, 1 and 2.
                                          {"g\r", LISTS},
                                          {"q\r", SYSOP},
                                          {"q\r", TOP},
                                      },
                                      &step);
    ASSERT_EQ(step, 0) << "the caller stopped at step " << step << " (11 is the first key):\n" << tail(seen);
    // Key 21 is the m that answers the copy, leave or move question for VELNOR.TXT.
    EXPECT_NE(key_answer(seen, 21).find("Copying Extended Description"), std::string::npos) << key_answer(seen, 21);

    // Added with their sizes and dates, into the area's directory.
    std::vector<FILEENTRY> zero = list_of(0);
    const FILEENTRY* a = named(zero, "NEWA.ZIP");
    const FILEENTRY* b = named(zero, "NEWB.ZIP");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The path names the directory of area 0, not INCOMING where the file was found.
    EXPECT_STREQ(a->path, "C:\\BBS\\FILES\\NEWA.ZIP");
    EXPECT_STREQ(a->description, "The first new file");
    EXPECT_EQ(a->size, 5);
    EXPECT_EQ(a->file_date, FILE_TIME);
    EXPECT_STREQ(a->uploader, "Sam Sysop");
    EXPECT_EQ(b->size, 7);
    EXPECT_EQ(b->cost, 2);
    EXPECT_EQ(b->file_date, FILE_TIME);
    // The answer m took the original away and the answer c left it, while both put the contents
    // into the area's directory.
    EXPECT_FALSE(exists(root + "/BBS/INCOMING/NEWA.ZIP"));
    EXPECT_TRUE(exists(root + "/BBS/INCOMING/NEWB.ZIP"));
    EXPECT_EQ(read(root + "/BBS/FILES/NEWA.ZIP"), "12345");
    EXPECT_EQ(read(root + "/BBS/FILES/NEWB.ZIP"), "1234567");

    // Moved: the entry, its extended description and its file.
    EXPECT_EQ(named(zero, "VELNOR.TXT"), nullptr);
    std::vector<FILEENTRY> two = list_of(2);
    const FILEENTRY* moved = named(two, "VELNOR.TXT");
    ASSERT_NE(moved, nullptr);
    EXPECT_STREQ(moved->path, "C:\\BBS\\AREA2\\VELNOR.TXT");
    std::string inf = read(fb() + "2.inf");
    // The offset counts from the start of 2.inf, so the text has to lie behind the settings.
    // Stopping here also keeps a -1 from turning into a huge position, on which compare() would
    // throw.
    ASSERT_GE(moved->ext_desc_offset, static_cast<int32_t>(sizeof(FILEAREA)));
    // The 17 is the length of the text compared. put_area() wrote nothing behind the settings of
    // area 2, so the text came with the move.
    EXPECT_EQ(inf.compare(static_cast<size_t>(moved->ext_desc_offset), 17, "What Velnor is, w"), 0)
        << inf.substr(sizeof(FILEAREA));
    EXPECT_EQ(read(root + "/BBS/AREA2/VELNOR.TXT"), velnor);
    EXPECT_FALSE(exists(root + "/BBS/FILES/VELNOR.TXT"));

    // The generated lists: one per area in its directory, listed there, and
    // the general one in area 0.
    std::string l0 = read(root + "/BBS/FILES/FILES000.TXT");
    // The area number fills three digits of the name, so area 1 gives FILES001.TXT.
    std::string l1 = read(root + "/BBS/AREA1/FILES001.TXT");
    std::string l2 = read(root + "/BBS/AREA2/FILES002.TXT");
    EXPECT_NE(l0.find("NEWA.ZIP"), std::string::npos) << l0;
    EXPECT_NE(l0.find("Files in General Files (area 0)"), std::string::npos) << l0;
    EXPECT_NE(l1.find("GAME.ZIP"), std::string::npos) << l1;
    EXPECT_NE(l1.find("Files in Games (area 1)"), std::string::npos) << l1;
    EXPECT_NE(l2.find("TOOL.ZIP"), std::string::npos) << l2;
    // The lists were generated after the move, so VELNOR.TXT belongs to area 2 here.
    EXPECT_NE(l2.find("VELNOR.TXT"), std::string::npos) << l2;
    // No escape character may be in the file, so no colour sequences got into it.
    EXPECT_EQ(l2.find('\x1b'), std::string::npos) << l2;
    std::string all = read(root + "/BBS/FILES/ALLFILES.TXT");
    // The names come from all three areas and include a shipped, an added and a moved file.
    for (const char* name : {"NEWA.ZIP", "RULES.TXT", "GAME.ZIP", "TOOL.ZIP", "VELNOR.TXT"})
        EXPECT_NE(all.find(name), std::string::npos) << name << "\n" << all;
    const std::vector<FILEENTRY> one = list_of(1);
    const FILEENTRY* listed = named(one, "FILES001.TXT");
    ASSERT_NE(listed, nullptr);
    EXPECT_STREQ(listed->description, "The files of Games");
    // Measured against the file as read back, so the entry has to hold the size of the finished
    // list.
    EXPECT_EQ(listed->size, static_cast<int32_t>(l1.size()));
    const std::vector<FILEENTRY> zero_now = list_of(0);
    // Asserted first, as the next line follows the pointer.
    ASSERT_NE(named(zero_now, "ALLFILES.TXT"), nullptr);
    EXPECT_STREQ(named(zero_now, "ALLFILES.TXT")->description, "Every file of the board");
}

TEST_F(FileMaintenanceCall, ACallerDeletesAnOwnUploadAndIsNotOfferedAnothers)
{
    lay_tree();
    add_user("Una Uploader", "secret", 20);
    // The uploader tells the two entries apart: one carries the caller's name, the other the
    // sysop's.
    append_entries(0, {entry("C:\\BBS\\FILES\\UNA.ZIP", "Una's own upload", "Una Uploader", 3000),
                       entry("C:\\BBS\\FILES\\SAM.ZIP", "The sysop's upload", "Sam Sysop", 3)});
    // Both files are on the disk, so a missing file cannot be the reason why one is not offered.
    ASSERT_TRUE(write_host_file(root + "/BBS/FILES/UNA.ZIP", std::string(3000, 'u')));
    ASSERT_TRUE(write_host_file(root + "/BBS/FILES/SAM.ZIP", "sam"));
    int step = -1;
    // The key k works although the prompt's own list does not show it. After the y the file menu
    // has to come back at once: a question about SAM.ZIP would leave the script waiting for that
    // menu and stop it. The same holds for the second round with *.*, where no question may come
    // at all.
    std::string seen = call_with_keys("Una Uploader", "secret",
                                      {
                                          {"f\r", FILES},
                                          {"k\r", SPEC},
                                          {"*.ZIP\r", R"(\(Y/n\)\? )"},
                                          {"y", FILES},
                                          // 5: asked again for everything: nothing of hers is left.
                                          {"k\r", SPEC},
                                          {"*.*\r", FILES},
                                          {"q\r", TOP},
                                      },
                                      &step);
    ASSERT_EQ(step, 0) << "the caller stopped at step " << step << " (11 is the first key):\n" << tail(seen);
    // Key 3 is *.ZIP, which fits both uploads, so only the uploader can keep SAM.ZIP off the
    // screen.
    std::vector<std::string> offered = screen_rows(key_answer(seen, 3));
    EXPECT_TRUE(has_row(offered, "UNA.ZIP")) << joined(offered);
    EXPECT_FALSE(has_row(offered, "SAM.ZIP")) << joined(offered);
    // Key 6 is *.*, which fits the shipped files as well, and still nothing may be offered.
    std::vector<std::string> again = screen_rows(key_answer(seen, 6));
    EXPECT_FALSE(has_row(again, "SAM.ZIP")) << joined(again);
    EXPECT_FALSE(has_row(again, "Delete this file")) << joined(again);
    std::vector<FILEENTRY> zero = list_of(0);
    // The entry and the file go together, and the sysop's upload keeps both.
    EXPECT_EQ(named(zero, "UNA.ZIP"), nullptr);
    EXPECT_NE(named(zero, "SAM.ZIP"), nullptr);
    EXPECT_FALSE(exists(root + "/BBS/FILES/UNA.ZIP"));
    EXPECT_TRUE(exists(root + "/BBS/FILES/SAM.ZIP"));
    // The caller log names the deleted file by its full DOS path.
    EXPECT_NE(read(sysfiles + "/log.asc").find("Deleted C:\\BBS\\FILES\\UNA.ZIP"), std::string::npos)
        << read(sysfiles + "/log.asc");
}

}  // namespace
