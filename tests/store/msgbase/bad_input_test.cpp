// Area files that do not hold what their layout says: each gives a clear
// error-log line and leaves every file as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "store/msgbase/lastread.h"
#include "store/msgbase/packing.h"
#include "tests/store/msgbase/msgbase_board.h"

namespace {

constexpr int16_t AREA = 9;

// The helpers are public because the damage functions in the case table are not members and call
// them on a reference.
class BadInput : public MsgBaseBoard {
public:
    std::string idx() { return file("MSGBASE/9.idx"); }
    std::string dta() { return file("MSGBASE/9.dta"); }
    // A failed ASSERT leaves only this helper, not the test, so callers that must not go on have
    // to look at HasFatalFailure.
    void set_idx(const std::string& bytes) { ASSERT_TRUE(write_host_file(host("MSGBASE/9.idx"), bytes)); }
    // Three good messages, then the damage.
    void three_messages()
    {
        make_area(AREA);
        for (const char* tag : {"a", "b", "c"}) post(AREA, tag);
    }
    // The header of slot k with one field changed.
    void patch_header(uint32_t slot, const std::function<void(MSGHDR&)>& change)
    {
        std::string bytes = idx();
        MSGHDR h;
        // The header is copied out and back because its place in the string need not be aligned
        // for a MSGHDR.
        memcpy(&h, bytes.data() + 960 + slot * 296, sizeof h);
        change(h);
        bytes.replace(960 + slot * 296, sizeof h, reinterpret_cast<const char*>(&h), sizeof h);
        set_idx(bytes);
    }
};

// One kind of damage and its expected effect. The function runs on an area that was good until
// then.
struct BADCASE {
    const char* name;
    std::function<void(BadInput&)> damage;
    const char* logged;  // a piece of the error-log line
    int hold_result;     // what a post's hold answers
};

// GoogleTest calls this to print a parameter; without it a failure would show the raw bytes of the
// struct.
void PrintTo(const BADCASE& c, std::ostream* os) { *os << c.name; }

class BadInputCases : public BadInput, public ::testing::WithParamInterface<BADCASE> {};

// Taking a hold checks the file length and the header count, so those cases answer MSG_BAD_FILE.
// Bad offsets, numbers or text ends inside the headers and texts still allow a hold and are caught
// by the pack.
const BADCASE CASES[] = {
    {"index_length_not_960_plus_k_headers", [](BadInput& t) { t.set_idx(t.idx() + "xyz"); }, "is not 960 + k x 296",
     MSG_BAD_FILE},
    {"index_shorter_than_its_record", [](BadInput& t) { t.set_idx(t.idx().substr(0, 500)); }, "is not 960 + k x 296",
     MSG_BAD_FILE},
    {"header_count_that_does_not_fit",
     [](BadInput& t) {
         std::string bytes = t.idx();
         bytes[898] = 10;  // msg_count 10 for 3 headers
         t.set_idx(bytes);
     },
     "does not fit", MSG_BAD_FILE},
    {"text_offset_past_the_end_of_the_texts",
     [](BadInput& t) { t.patch_header(1, [](MSGHDR& h) { h.text_offset = 1 << 20; }); }, "outside the", MSG_OK},
    {"negative_text_offset", [](BadInput& t) { t.patch_header(0, [](MSGHDR& h) { h.text_offset = -5; }); },
     "outside the", MSG_OK},
    {"numbers_that_do_not_rise", [](BadInput& t) { t.patch_header(2, [](MSGHDR& h) { h.number = 1; }); }, "do not rise",
     MSG_OK},
    {"text_without_an_end",
     [](BadInput& t) {
         std::string d = t.dta();
         d.back() = 'x';  // the last text loses its NUL
         ASSERT_TRUE(write_host_file(t.host("MSGBASE/9.dta"), d));
     },
     "has no end", MSG_OK},
};

TEST_P(BadInputCases, ClearErrorNothingWritten)
{
    const BADCASE& c = GetParam();
    three_messages();
    // Makes the last-read file exist, so that the comparison below covers it too.
    ASSERT_EQ(set_lastread(AREA, 3, 0, 1), 0);
    c.damage(*this);
    if (HasFatalFailure()) return;
    // Taken after the damage: the files must stay exactly as damaged, neither mended nor made
    // worse.
    std::string idx_before = idx(), dta_before = dta(), lr_before = file("MSGBASE/9.lr");

    EXPECT_NE(pack_msg_area(AREA, 1), MSG_OK);
    EXPECT_NE(error_log().find(c.logged), std::string::npos) << error_log();
    EXPECT_EQ(idx(), idx_before);
    EXPECT_EQ(dta(), dta_before);
    EXPECT_EQ(file("MSGBASE/9.lr"), lr_before);
    // These are the new files a pack writes beside the old ones; a pack that gives up must leave
    // none behind.
    for (const char* left : {"MSGBASE/9.idn", "MSGBASE/9.dtn", "MSGBASE/9.lrn"}) EXPECT_EQ(file(left), "<missing>");

    MSGAREAHOLD hold;
    EXPECT_EQ(hold_msg_area(&hold, AREA), c.hold_result);
    release_msg_area(&hold);
    // A post needs the hold, so it must fail with the same answer before it writes a header or a
    // text.
    if (c.hold_result != MSG_OK) {
        MSGHDR h = {};
        EXPECT_EQ(post_msg(AREA, &h, "new", 3, 0, nullptr), c.hold_result);
        EXPECT_EQ(idx(), idx_before);
        EXPECT_EQ(dta(), dta_before);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BadInputCases, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<BADCASE>& info) { return std::string(info.param.name); });

TEST_F(BadInput, ATextOutsideTheFileIsNotRead)
{
    three_messages();
    // Three short texts come nowhere near 400 bytes, so the offset lies past the end of the text
    // file.
    patch_header(1, [](MSGHDR& h) { h.text_offset = 400; });
    MSGHDR h = headers(AREA).at(1);
    EXPECT_EQ(text_of(AREA, h), "<bad text>");
    EXPECT_NE(error_log().find("outside the"), std::string::npos);
}

TEST_F(BadInput, AShortAreaRecordIsNotTakenAsRead)
{
    three_messages();
    set_idx(idx().substr(0, 100));
    MSGAREA a = {};
    EXPECT_EQ(read_msg_area(&a, AREA), -1);
    EXPECT_NE(error_log().find("shorter than its area record"), std::string::npos);
}

TEST_F(BadInput, APostCutShortBeforeItsRecordIsCompleted)
{
    three_messages();
    std::string bytes = idx();
    // A post writes its header before the record, so an interruption leaves three headers under a
    // count of 2. The next hold trusts the headers and brings the record up to 3, and the
    // following post gets number 4. A count above the headers, as in the table, is refused
    // instead.
    bytes[898] = 2;  // msg_count and last_number as before the third post
    bytes[900] = 2;
    set_idx(bytes);
    MSGAREAHOLD hold;
    ASSERT_EQ(hold_msg_area(&hold, AREA), MSG_OK);
    EXPECT_EQ(hold.record.msg_count, 3);
    EXPECT_EQ(hold.record.last_number, 3);
    release_msg_area(&hold);
    EXPECT_NE(error_log().find("post cut short"), std::string::npos);
    EXPECT_EQ(post(AREA, "d"), 4);
}

}  // namespace
