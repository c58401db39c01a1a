/*
 * Checks the form for editing a file area: the list of hidden fields is parsed into a bit mask,
 * the arrow keys move between the fields that the mask leaves visible, and single fields are
 * printed as padded text. The first two parts are plain functions; only the printing needs a
 * session.
 */
#include "files/areaedit/file_area_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "files/areas/area_records.h"
#include "platform/terminal/remote_keys.h"
#include "tests/support/session_call.h"

namespace {

// Bit n stands for field n, and fields count from 1, so bit 0 stays clear.
uint32_t bits(std::initializer_list<int> fields)
{
    uint32_t b = 0;
    for (int f : fields) b |= 1u << f;
    return b;
}

TEST(FileAreaForm, HiddenFieldLists)
{
    // A range leaves out its last number: 1-3 hides fields 1 and 2.
    EXPECT_EQ(parse_hidden_fields("1-3"), bits({1, 2}));
    EXPECT_EQ(parse_hidden_fields("1,3"), bits({1, 3}));
    EXPECT_EQ(parse_hidden_fields("3-6,9"), bits({3, 4, 5}));
    // 0 and 26 lie outside the fields 1 to 25 and are ignored.
    EXPECT_EQ(parse_hidden_fields("0 26 25"), bits({25}));
    EXPECT_EQ(parse_hidden_fields(""), 0u);
    EXPECT_EQ(parse_hidden_fields(nullptr), 0u);
}

TEST(FileAreaForm, ArrowsWrapAndPassOverHiddenFields)
{
    EXPECT_EQ(move_area_field(1, KEY_UP, 0), 24);
    EXPECT_EQ(move_area_field(1, KEY_DOWN, 0), 2);
    EXPECT_EQ(move_area_field(2, KEY_UP, 0), 1);
    EXPECT_EQ(move_area_field(2, KEY_DOWN, 0), 4);
    EXPECT_EQ(move_area_field(25, KEY_RIGHT, 0), 1);
    EXPECT_EQ(move_area_field(1, KEY_LEFT, 0), 25);
    EXPECT_EQ(move_area_field(25, KEY_DOWN, 0), 2);
    EXPECT_EQ(move_area_field(1, KEY_RIGHT, bits({2, 3})), 4);
    uint32_t all = 0;
    for (int f = 1; f <= AREAFORM_FIELDS; ++f) all |= 1u << f;
    // With all fields hidden the search must end where it began instead of going round forever.
    EXPECT_EQ(move_area_field(5, KEY_RIGHT, all), 5);
}

class FileAreaFields : public SessionCall {};

TEST_F(FileAreaFields, FieldsInTheirFormats)
{
    FILEAREA a;
    set_file_area_defaults(&a, 3, 0);
    a.flags = FILEAREA_HIDE_OFFLINE | FILEAREA_CD_ROM;
    a.groups[2] = 7;
    forget_received();
    show_file_area_field(&a, 1);
    show_file_area_field(&a, 6);
    show_file_area_field(&a, 11);
    show_file_area_field(&a, 19);
    show_file_area_field(&a, 13);
    show_file_area_field(&a, 15);
    show_file_area_field(&a, 24);
    show_file_area_field(&a, 21);
    std::string out = text_sent();
    // Field 1 is padded to 30 characters, the others to 23.
    EXPECT_EQ(out, std::string("File Area #3") + std::string(18, ' ') + "1.000" + std::string(18, ' ') + "No" +
                       std::string(21, ' ') + "Yes" + std::string(20, ' ') + "No" + std::string(21, ' ') + "10" +
                       std::string(21, ' ') + "7" + std::string(22, ' '));
}

}  // namespace
