/*
 * Checks archiver records from their defaults to their use and editing. Command templates are
 * expanded without any file. The other tests share one format, archive.dat: a two-byte count, low
 * byte first, followed by 512-byte records. The lookup tests write that file themselves and ask
 * for an archiver by extension and command; the editor tests feed keys in advance, let the editor
 * create or change the file, and then check its bytes. Success is 0 for expand_template and
 * find_archiver_by_ext, but 1 for find_pack_archiver and get_pack_extension.
 */
#include "files/archive/archives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/printed_case.h"

namespace {

TEST(ArchiverRecord, InitZeroFillsAndNames)
{
    ARCHIVEREC r;
    // Filled with a nonzero byte so that any field the initialisation skips shows up.
    memset(&r, 0x77, sizeof r);
    init_archiver_record(&r);
    EXPECT_STREQ(r.name, "An archive");
    EXPECT_STREQ(r.extension, "");
    EXPECT_EQ(r.success_code, 0);
    EXPECT_EQ(r.sfx_offset, 0);
    EXPECT_EQ(r.flags, 0);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&r);
    // Starts right after the name text, which sits at the front of the record, and so covers the
    // rest of the name field and any padding too. Records go to disk as raw bytes, so leftovers
    // would end up in the file.
    for (size_t i = strlen("An archive"); i < sizeof r; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

// One template, its two arguments and the expected command line; a2 is null where the template has
// no second argument.
struct TemplateCase {
    const char* tmpl;
    const char* a1;
    const char* a2;
    const char* want;
};

// googletest finds this by argument-dependent lookup and uses it to print a case, so it has to
// stay in the namespace of TemplateCase.
void PrintTo(const TemplateCase& c, std::ostream* os)
{
    print_text(c.tmpl, os);
    *os << " with ";
    print_text(c.a1, os);
    *os << ", ";
    print_text(c.a2, os);
}

class ExpandTemplate : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(ExpandTemplate, ReplacesOnlyPercentDigits)
{
    const TemplateCase& c = GetParam();
    char out[ARC_CMDLINE_SIZE];
    ASSERT_EQ(expand_template(out, c.tmpl, c.a1, c.a2), 0);
    EXPECT_STREQ(out, c.want) << c.tmpl;
}

// %1 and %2 may come in any order, and %3 to %9 expand to nothing, which leaves the two blanks of
// "x  ". %0, %%, %x and a lone % at the end are copied as they are, and quotes in the template are
// kept around an argument with blanks.
INSTANTIATE_TEST_SUITE_P(
    Table, ExpandTemplate,
    ::testing::Values(TemplateCase{"pkzip -a %1 %2", "C:\\F\\X.ZIP", "README", "pkzip -a C:\\F\\X.ZIP README"},
                      TemplateCase{"unzip %1", "A.ZIP", nullptr, "unzip A.ZIP"},
                      TemplateCase{"x %2%1", "1", "2", "x 21"}, TemplateCase{"x %3 %9", "1", "2", "x  "},
                      TemplateCase{"100%% %x %", "a", "b", "100%% %x %"},
                      TemplateCase{"q \"%1\"", "a b", nullptr, "q \"a b\""}, TemplateCase{"%0", "a", nullptr, "%0"},
                      TemplateCase{"", "a", "b", ""}));

TEST(ExpandTemplateLimit, TooLongFailsInsteadOfCutting)
{
    char out[ARC_CMDLINE_SIZE];
    // "arj a " is 6 characters: with 230 more the line is 236 long. An argument of 236 makes 242,
    // one over the limit, and returns -1 with an empty result, so that no shortened command can be
    // run. The last case fills the limit of 241 exactly.
    std::string arg(230, 'A');
    EXPECT_EQ(expand_template(out, "arj a %1", arg.c_str()), 0);
    EXPECT_EQ(strlen(out), 236u);
    std::string more(236, 'B');
    EXPECT_EQ(expand_template(out, "arj a %1", more.c_str()), -1);
    EXPECT_STREQ(out, "");
    std::string exact(241 - 6, 'C');
    EXPECT_EQ(expand_template(out, "arj a %1", exact.c_str()), 0);
    EXPECT_EQ(strlen(out), 241u);
}

}  // namespace

#include <vector>

#include "layouts/text_field.h"
#include "tests/support/session_call.h"

namespace {

// archive.dat in the system directory of a caller's node; the prompts the
// caller is shown read as [Pn].
class ArchiverLookup : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("archive");
        load_numbered_prompts();
    }
    // Commands not passed here stay empty from the initialisation, which a lookup treats as not
    // supported.
    static ARCHIVEREC make(const char* name, const char* ext, const char* pack, const char* view, uint8_t flags = 0)
    {
        ARCHIVEREC r;
        init_archiver_record(&r);
        set_text_field(r.name, name);
        set_text_field(r.extension, ext);
        set_text_field(r.pack_cmd, pack);
        set_text_field(r.view_cmd, view);
        r.flags = flags;
        return r;
    }
    // A count of -1 writes the true number of records. Any other count goes into the header as
    // given, so a test can make it disagree with the records that follow.
    void write_file(const std::vector<ARCHIVEREC>& recs, int count = -1)
    {
        std::string bytes;
        unsigned n = count < 0 ? recs.size() : static_cast<unsigned>(count);
        bytes += static_cast<char>(n & 0xFF);
        bytes += static_cast<char>(n >> 8);
        for (const ARCHIVEREC& r : recs) bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
        put("archive.dat", bytes);
    }
};

TEST_F(ArchiverLookup, FirstRecordWithTheExtensionAndTheFieldWins)
{
    // The extension alone does not decide: the first record lacks a view command, so a view lookup
    // passes it and takes the second, whose extension matches in any case. Packing takes the
    // first.
    write_file({make("Zip packer", "ZIP", "pkzip -a %1 %2", ""), make("Zip viewer", "zip", "", "\\1"),
                make("Zip second", "ZIP", "zip %1 %2", "unzip -v %1")});
    ARCHIVEREC r;
    ASSERT_EQ(find_archiver_by_ext("C:\\FILES\\DOOM.Zip", &r, ARCCMD_VIEW), 0);
    EXPECT_STREQ(r.name, "Zip viewer");
    ASSERT_EQ(find_archiver_by_ext("doom.zip", &r, ARCCMD_PACK), 0);
    EXPECT_STREQ(r.name, "Zip packer");
    // None of the three has a test command, so the lookup fails although ZIP is known.
    EXPECT_EQ(find_archiver_by_ext("doom.zip", &r, ARCCMD_TEST), -1);
    EXPECT_EQ(find_archiver_by_ext("doom.arj", &r, ARCCMD_PACK), -1);
    EXPECT_EQ(find_archiver_by_ext("README", &r, ARCCMD_PACK), -1);
    // The dot belongs to a directory, so the file itself has no extension.
    EXPECT_EQ(find_archiver_by_ext("C:\\DIR.ZIP\\README", &r, ARCCMD_PACK), -1);
    // Finding no archiver is an ordinary result, so the caller is shown nothing.
    EXPECT_TRUE(shown_prompts().empty());
}

TEST_F(ArchiverLookup, MissingFileShowsReadErrorForTheExtensionLookup)
{
    ARCHIVEREC r;
    EXPECT_EQ(find_archiver_by_ext("doom.zip", &r, ARCCMD_PACK), -1);
    EXPECT_EQ(shown_prompts(), std::vector<int>{9});
    forget_shown();
    // The same missing file gives a plain 0 here, without the read error prompt.
    EXPECT_EQ(find_pack_archiver("ZIP", &r), 0);
    EXPECT_TRUE(shown_prompts().empty());
}

TEST_F(ArchiverLookup, PackArchiverFallsBackToTheFirstPreferred)
{
    write_file({make("Arc", "ARC", "pkpak a %1 %2", ""), make("Arj", "ARJ", "arj a %1 %2", "", ARCHIVER_PREFERRED),
                make("Lzh", "LZH", "lha a %1 %2", "", ARCHIVER_PREFERRED)});
    ARCHIVEREC r;
    ASSERT_EQ(find_pack_archiver("arc", &r), 1);
    EXPECT_STREQ(r.name, "Arc");
    // ZIP has no record, so the first one flagged as preferred is taken: Arj, although Lzh has the
    // flag as well.
    ASSERT_EQ(find_pack_archiver("ZIP", &r), 1);
    EXPECT_STREQ(r.name, "Arj");
    // Three letters and the terminating zero.
    char ext[4];
    ASSERT_EQ(get_pack_extension("ZIP", ext), 1);
    EXPECT_STREQ(ext, "ARJ");
    // With neither a matching nor a preferred record left, both functions return 0.
    write_file({make("Arc", "ARC", "pkpak a %1 %2", "")});
    EXPECT_EQ(find_pack_archiver("ZIP", &r), 0);
    EXPECT_EQ(get_pack_extension("ZIP", ext), 0);
}

TEST_F(ArchiverLookup, CountBeyondTheFileAndUnterminatedFieldsAreSafe)
{
    ARCHIVEREC bad;
    memset(&bad, 'Q', sizeof bad);
    // The one field with a proper end, so that the lookup has an extension to match; the others
    // are Q to their last byte.
    set_text_field(bad.extension, "QQQ");
    // The header claims 40 records, but one follows.
    write_file({bad}, 40);
    ARCHIVEREC r;
    ASSERT_EQ(find_archiver_by_ext("x.qqq", &r, ARCCMD_PACK), 0);
    // Text that fills its field without a terminator is cut to 50 characters in the returned
    // record.
    EXPECT_EQ(strlen(r.pack_cmd), 50u);
    EXPECT_EQ(strlen(r.name), 50u);
    // Nothing matches in the one record, so the search goes on towards the claimed 40 and must
    // stop with -1 at the end of the file.
    EXPECT_EQ(find_archiver_by_ext("x.zip", &r, ARCCMD_PACK), -1);
}

}  // namespace

#include "platform/input/bios_keyboard.h"
#include "platform/terminal/remote_keys.h"

namespace {

// Runs the editors on an empty temporary drive. They read the keyboard themselves, so every key,
// up to the one that leaves the editor, must be queued by press() before the call.
class ArchiverEditor : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("arcedit");
    }
    // Keys of the local keyboard, extended ones as 256 + scan code.
    static void press(std::initializer_list<uint16_t> keys)
    {
        for (uint16_t k : keys) ASSERT_TRUE(bios_stuff_key(k));
    }
    // Gives 0 for a file too short to hold a count. The casts to unsigned char keep a byte above
    // 127 from being extended as negative.
    unsigned count() const
    {
        std::string b = file("archive.dat");
        return b.size() < 2 ? 0 : static_cast<unsigned char>(b[0]) | (static_cast<unsigned char>(b[1]) << 8);
    }
};

TEST_F(ArchiverEditor, MissingFileIsCreatedWithOneDefaultRecord)
{
    press({KEY_ESC});
    edit_archivers();
    std::string b = file("archive.dat");
    // Two count bytes and one record of 512.
    ASSERT_EQ(b.size(), 514u);
    EXPECT_EQ(count(), 1u);
    ARCHIVEREC want;
    init_archiver_record(&want);
    EXPECT_EQ(b.substr(2), std::string(reinterpret_cast<const char*>(&want), sizeof want));
}

TEST_F(ArchiverEditor, RecordsAreAppendedAndDeleted)
{
    // The missing file first gets its default record, then each c appends another: three in all.
    press({'c', 'c', KEY_ESC});
    edit_archivers();
    EXPECT_EQ(count(), 3u);
    EXPECT_EQ(file("archive.dat").size(), 2u + 3 * 512);
    // 339 is 256 + 83, the scan code of the Delete key; 127 deletes as well. Each deletion takes a
    // y to confirm, so three pairs empty the list.
    press({KEY_DOWN, 339, 'y', 127, 'y', 127, 'y', KEY_ESC});
    edit_archivers();
    EXPECT_EQ(count(), 0u);
    // The count remains even with no records, and as the file exists, no default record is added
    // again.
    EXPECT_EQ(file("archive.dat").size(), 2u);
}

TEST_F(ArchiverEditor, FormFlipsFlagsAndSavesOnYes)
{
    ARCHIVEREC r;
    init_archiver_record(&r);
    // Up from the first line wraps to "Offs from end exe"; three more Ups
    // are "Preferred".
    press({KEY_UP, ' ', KEY_UP, KEY_UP, KEY_UP, ' ', KEY_ESC, 'y'});
    // Returns 1 when the changes are to be saved and 0 when not. The record is not reset between
    // the two forms, so the second starts with the flags set by the first.
    EXPECT_EQ(edit_archiver_record(&r), 1);
    EXPECT_EQ(r.flags, ARCHIVER_OFFSET_FROM_END | ARCHIVER_PREFERRED);
    // Ten Downs are "Packs Subdirs"; the form changes the record, the
    // answer no only tells the list not to write it.
    press({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, ' ',
           KEY_ESC, 'n'});
    EXPECT_EQ(edit_archiver_record(&r), 0);
    EXPECT_EQ(r.flags, ARCHIVER_OFFSET_FROM_END | ARCHIVER_PREFERRED | ARCHIVER_PACKS_SUBDIRS);
}

}  // namespace
