/*
 * Checks how file area records are found, filled, loaded and used, on a temporary board whose
 * drive F: is a host directory. Tests write N.inf files into FILEBASE and read them back by area
 * number; a missing area falls back to defaults, which may come from a template. Numbers outside 0
 * to 999 are refused. The current area is remembered between calls, so tests that depend on it set
 * it first.
 */
#include "files/areas/area_records.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "apps/vlnr/wiring.h"
#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "session/providers/message_base.h"
#include "store/fileareas/file_areas.h"
#include "store/msgbase/msgbase.h"
#include "store/records/runstate.h"
#include "tests/support/temp_board.h"

namespace {

// A board of the node program on drive F:, with the program's wiring.
class AreaRecords : public TempBoardTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(open_board('F', "fareas"));
        wire_node_program();
        mkdir((std::string(root_) + "/FILEBASE").c_str(), 0755);
        mkdir((std::string(root_) + "/SCREENS").c_str(), 0755);
        set_text_field(state_.config.filebase_dir, "F:\\FILEBASE\\");
        // This directory is set without a closing backslash, unlike the one above, so the menu
        // paths expected below also show that the separator gets added.
        set_text_field(state_.config.screens_dir, "F:\\SCREENS");
    }
    void TearDown() override
    {
        close_board();
        // The stand-in a test installed goes.
        wire_node_program();
    }
    void write_file(const char* rel, const void* data, size_t size)
    {
        FILE* f = fopen(host(rel).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(data, 1, size, f);
        fclose(f);
    }
    // Writes a record as the program stores it: the raw bytes of the structure, then the extended
    // text, closed by an empty line and a NUL. Fields other than the name and the sponsor keep the
    // plain defaults.
    void write_area(int number, const char* name, const char* sponsor)
    {
        FILEAREA a;
        set_file_area_defaults(&a, static_cast<int16_t>(number), 0);
        set_text_field(a.name, name);
        set_text_field(a.sponsor_sacs, sponsor);
        std::string rel = "FILEBASE/" + std::to_string(number) + ".inf";
        std::string ext = "\nextended text\n\n";
        std::string bytes(reinterpret_cast<const char*>(&a), sizeof a);
        bytes += ext;
        bytes += '\0';
        write_file(rel.c_str(), bytes.data(), bytes.size());
    }
};

TEST_F(AreaRecords, PathsOfEachKind)
{
    char out[AREA_PATH_MAX];
    make_file_area_path(out, 12, FAPATH_INF);
    EXPECT_STREQ(out, "F:\\FILEBASE\\12.inf");
    make_file_area_path(out, 0, FAPATH_LST);
    EXPECT_STREQ(out, "F:\\FILEBASE\\0.lst");
    make_file_area_path(out, 5, FAPATH_ALL_INF);
    EXPECT_STREQ(out, "F:\\FILEBASE\\*.inf");
    make_file_area_path(out, 5, FAPATH_ALL_LST);
    EXPECT_STREQ(out, "F:\\FILEBASE\\*.lst");
    // A kind outside the known ones must leave the buffer alone, so it is filled with a marker
    // first.
    strcpy(out, "untouched");
    make_file_area_path(out, 5, 4);
    EXPECT_STREQ(out, "untouched");
    make_file_area_path(out, 5, -1);
    EXPECT_STREQ(out, "untouched");
}

TEST_F(AreaRecords, DefaultsAsDesigned)
{
    FILEAREA a;
    // The record starts as garbage so that a field the defaults forget to set can't pass by
    // happening to be zero.
    memset(&a, 0x55, sizeof a);
    set_file_area_defaults(&a, 7, 0);
    EXPECT_STREQ(a.name, "File Area #7");
    EXPECT_STREQ(a.access_sacs, "");
    EXPECT_STREQ(a.upload_path, "C:\\");
    EXPECT_STREQ(a.upload_sacs, "");
    EXPECT_STREQ(a.down_unval_sacs, "ss");
    EXPECT_STREQ(a.sponsor_sacs, "ss");
    EXPECT_STREQ(a.view_unval_sacs, "ss");
    EXPECT_STREQ(a.free_file_sacs, "ss");
    EXPECT_STREQ(a.add_pw_sacs, "ss");
    EXPECT_EQ(a.cost_base, 10);
    EXPECT_EQ(a.comp_ratio, 3);
    EXPECT_EQ(a.commission, 0);
    EXPECT_FLOAT_EQ(a.upload_time_mod, 1.0f);
    EXPECT_EQ(a.flags, 0);
    for (uint8_t b : a.reserved) EXPECT_EQ(b, 0);
    // A negative number means a template, named by its absolute value.
    set_file_area_defaults(&a, -7, 0);
    EXPECT_STREQ(a.name, "File Default #7");
}

TEST_F(AreaRecords, TemplateFillsAndOldNameStays)
{
    // Template 3 of defaults.fil in the file base directory.
    FILEAREA t;
    memset(&t, 0, sizeof t);
    set_text_field(t.name, "Template name");
    set_text_field(t.upload_path, "D:\\UPLOADS\\");
    t.cost_base = 99;
    ASSERT_EQ(write_area_default(3, 1, &t), 0);
    FILEAREA a;
    memset(&a, 0, sizeof a);
    set_text_field(a.name, "My uploads");
    set_file_area_defaults(&a, 12, 3);
    // With a template, a name already in the record wins, and the template's own name isn't used.
    // An empty name is built from the area number, as the next case shows.
    EXPECT_STREQ(a.name, "My uploads");
    EXPECT_STREQ(a.upload_path, "D:\\UPLOADS\\");
    EXPECT_EQ(a.cost_base, 99);
    memset(&a, 0, sizeof a);
    set_file_area_defaults(&a, 12, 3);
    EXPECT_STREQ(a.name, "File Area #12");
    // The record is named "File Area #12" at this point, yet a negative number replaces the name.
    set_file_area_defaults(&a, -3, 3);
    EXPECT_STREQ(a.name, "File Default #3");
    set_file_area_defaults(&a, 12, 8);  // template missing: plain defaults
    EXPECT_STREQ(a.upload_path, "C:\\");
    set_file_area_defaults(&a, 12, 1000);  // not a template number: plain defaults
    EXPECT_STREQ(a.upload_path, "C:\\");
    EXPECT_EQ(a.cost_base, 10);
}

TEST_F(AreaRecords, LoadReadsTheRecordAndRemembersTheArea)
{
    write_area(4, "Games", "s50");
    FILEAREA a;
    EXPECT_EQ(load_file_area(&a, 4), 0);
    EXPECT_STREQ(a.name, "Games");
    EXPECT_EQ(current_file_area(), 4);
}

TEST_F(AreaRecords, LoadOfAMissingAreaGivesDefaults)
{
    FILEAREA a;
    // A value no area has, so that a failed load that changed the current area would be noticed.
    set_current_file_area(-1);
    EXPECT_EQ(load_file_area(&a, 9), -1);
    EXPECT_STREQ(a.name, "File Area #9");
    EXPECT_EQ(current_file_area(), -1);
}

TEST_F(AreaRecords, LoadOutsideTheRangeLeavesTheRecordAlone)
{
    FILEAREA a;
    // Offsets 0 and 631 are the first and last bytes of the 632-byte record. Unlike a missing
    // area, a number out of range must not even fill in defaults.
    memset(&a, 0x41, sizeof a);
    EXPECT_EQ(load_file_area(&a, -1), -1);
    EXPECT_EQ(load_file_area(&a, 1000), -1);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&a)[0], 0x41);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&a)[631], 0x41);
    write_area(0, "Zero", "");
    write_area(999, "Last", "");
    EXPECT_EQ(load_file_area(&a, 0), 0);
    EXPECT_EQ(load_file_area(&a, 999), 0);
    EXPECT_STREQ(a.name, "Last");
}

TEST_F(AreaRecords, ShortOrUnterminatedRecordsAreHandledSafely)
{
    // 100 bytes are less than a record, so the area counts as missing and gets defaults.
    std::string shortrec(100, 'x');
    write_file("FILEBASE/5.inf", shortrec.data(), shortrec.size());
    FILEAREA a;
    EXPECT_EQ(load_file_area(&a, 5), -1);
    EXPECT_STREQ(a.name, "File Area #5");
    // A full record without a single NUL is loaded, but each text must be cut to fit its field,
    // here 30 and 51 characters, or strlen would run on into the fields behind it.
    std::string garbage(632, 'Z');
    write_file("FILEBASE/6.inf", garbage.data(), garbage.size());
    EXPECT_EQ(load_file_area(&a, 6), 0);
    EXPECT_EQ(strlen(a.name), 30u);
    EXPECT_EQ(strlen(a.sponsor_sacs), 51u);
    char name[64];
    get_file_area_name(name, 6);
    EXPECT_EQ(strlen(name), 30u);
}

TEST_F(AreaRecords, SponsorIsTheSponsorSacs)
{
    write_area(2, "Sponsored", "s50");
    write_area(3, "Other", "s99");
    write_area(4, "Open", "");
    set_text_field(state_.config.cosysop_sacs, "s200");
    // Level 50 just meets s50 and fails s99, while an empty string lets everyone through.
    state_.session.user.online_sl = 50;
    EXPECT_EQ(is_file_area_sponsor(2), 1);
    EXPECT_EQ(is_file_area_sponsor(3), 0);
    EXPECT_EQ(is_file_area_sponsor(4), 1);
    EXPECT_EQ(is_file_area_sponsor(8), 0);  // missing area: the defaults' "ss", co-sysops only
    state_.session.user.online_sl = 200;
    EXPECT_EQ(is_file_area_sponsor(3), 1);
    EXPECT_EQ(is_file_area_sponsor(8), 1);
    // Outside 0..999 nobody is the sponsor, not even a co-sysop.
    EXPECT_EQ(is_file_area_sponsor(1000), 0);
    EXPECT_EQ(is_file_area_sponsor(-1), 0);
}

TEST_F(AreaRecords, AreaNameOrDefaultName)
{
    write_area(2, "Utilities", "");
    char out[64];
    get_file_area_name(out, 2);
    EXPECT_STREQ(out, "Utilities");
    get_file_area_name(out, 3);
    EXPECT_STREQ(out, "File Area #3");
    // The buffer holds text beforehand to show that a number out of range empties it, whereas a
    // missing area in range gives the default name.
    strcpy(out, "x");
    get_file_area_name(out, 1000);
    EXPECT_STREQ(out, "");
}

TEST_F(AreaRecords, AreaFromOptionsOrTheCurrentArea)
{
    write_area(7, "Seven", "");
    write_area(3, "Three", "");
    state_.session.file_area = 3;
    FILEAREA a;
    // -5 is no area number, so it shows below that a failed call leaves n as it was.
    int16_t n = -5;
    EXPECT_EQ(get_area_from_options("7 /A", &a, &n), 1);
    EXPECT_EQ(n, 7);
    EXPECT_STREQ(a.name, "Seven");
    EXPECT_EQ(get_area_from_options("", &a, &n), 1);
    EXPECT_EQ(n, 3);
    // -1 asks for the current area, as does text without a number; -3 is refused.
    EXPECT_EQ(get_area_from_options("-1", &a, &n), 1);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(get_area_from_options("/CHKALL", &a, &n), 1);
    EXPECT_EQ(n, 3);
    n = -5;
    EXPECT_EQ(get_area_from_options("8", &a, &n), 0);
    EXPECT_EQ(n, -5);
    EXPECT_EQ(get_area_from_options("5000", &a, &n), 0);
    EXPECT_EQ(get_area_from_options("-3", &a, &n), 0);
}

TEST_F(AreaRecords, EntryDateIsTheUploadDateOrTheFilesOwn)
{
    setenv("TZ", "UTC0", 1);
    tzset();
    mkdir(host("FILES").c_str(), 0755);
    write_file("FILES/DOOM.ZIP", "data", 4);
    struct timespec times[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01 00:00:00
    ASSERT_EQ(utimensat(AT_FDCWD, host("FILES/DOOM.ZIP").c_str(), times, 0), 0);
    FILEENTRY e;
    memset(&e, 0, sizeof e);
    set_text_field(e.path, "F:\\FILES\\DOOM.ZIP");
    // Three different dates, so each result shows which one was used: 123456 from the upload, 777
    // from the record, 946684800 from the file on disk.
    e.upload_date = 123456;
    e.file_date = 777;
    EXPECT_EQ(get_entry_date(&e), 123456);
    EXPECT_EQ(e.file_date, 777);
    e.flags = FILEENTRY_USE_FILE_DATE;
    EXPECT_EQ(get_entry_date(&e), 946684800);
    // The date read from disk is also written back into the entry.
    EXPECT_EQ(e.file_date, 946684800);
    set_text_field(e.path, "F:\\FILES\\GONE.ZIP");
    // With the file gone, the date remembered in the entry is used, not the upload date.
    e.file_date = 555;
    EXPECT_EQ(get_entry_date(&e), 555);
}

TEST_F(AreaRecords, TransferMenuOfTheAreaOrTheGeneralOne)
{
    char out[AREA_PATH_MAX];
    get_xfer_menu_name(12, out);
    EXPECT_STREQ(out, "F:\\SCREENS\\filexfer");
    // The name on disk is in upper case, but the lookup finds it and returns its own lower-case
    // form without the extension.
    write_file("SCREENS/TAREA12.ANS", "x", 1);
    get_xfer_menu_name(12, out);
    EXPECT_STREQ(out, "F:\\SCREENS\\tarea12");
    get_xfer_menu_name(1, out);
    EXPECT_STREQ(out, "F:\\SCREENS\\filexfer");
}

}  // namespace
