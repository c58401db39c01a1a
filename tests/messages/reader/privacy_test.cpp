/*
 * Checks who gets to see private, deleted and unvalidated messages, and how a message is found to
 * be from or to the caller. A table drives one test that posts a single message per row, reads the
 * area at the row's level and compares the bodies shown. Further tests cover the Received flag,
 * the /RDPRV option and the question about private mail. The last one calls msg_relation directly
 * with a second table, so no message is stored for it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/reader/msg_header.h"
#include "messages/reader/msg_reader.h"
#include "messages/reader/msg_visibility.h"
#include "tests/messages/reader/reader_call.h"

namespace {

using V = std::vector<std::string>;

// What a row posts. ME and MINE mean the caller, under the alias or the real name; OTHER means
// that neither end is the caller.
enum KIND { PUBLIC_TO_OTHER, PRIVATE_TO_OTHER, PRIVATE_TO_ME, PRIVATE_FROM_ME, DELETED, UNVALIDATED, UNVALIDATED_MINE };

// One case of the table: the message, the caller's level, and whether its body must appear.
struct PRIVACYROW {
    const char* name;
    KIND kind;
    int level;  // 200 and above: sponsor, may read private messages
    bool shown;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PRIVACYROW. A failing case then shows the row's name instead of its bytes.
void PrintTo(const PRIVACYROW& r, std::ostream* os) { *os << r.name; }

// Private, deleted and unvalidated messages against callers who may and
// may not see them (the area's Sponsor and Read Private SACS are S200).
const PRIVACYROW ROWS[] = {
    {"public message, caller", PUBLIC_TO_OTHER, 10, true},
    {"private to another, caller", PRIVATE_TO_OTHER, 10, false},
    {"private to another, sponsor", PRIVATE_TO_OTHER, 200, true},
    {"private to the caller", PRIVATE_TO_ME, 10, true},
    {"private from the caller", PRIVATE_FROM_ME, 10, true},
    {"deleted, caller", DELETED, 10, false},
    {"deleted, sponsor", DELETED, 200, true},
    {"unvalidated, caller", UNVALIDATED, 10, false},
    {"unvalidated, sponsor", UNVALIDATED, 200, true},
    {"unvalidated, sent by the caller", UNVALIDATED_MINE, 10, true},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the one ReaderCall already has.
class Privacy : public ReaderCall, public ::testing::WithParamInterface<PRIVACYROW> {
protected:
    void SetUp() override
    {
        ReaderCall::SetUp();
        area(1, "General");
    }
};

TEST_P(Privacy, TheReaderShowsWhatTheCallerMaySee)
{
    const PRIVACYROW& row = GetParam();
    state.session.user.online_sl = static_cast<uint8_t>(row.level);
    switch (row.kind) {
    case PUBLIC_TO_OTHER: post(1, "x", "Bob", "Cy"); break;
    case PRIVATE_TO_OTHER: post(1, "x", "Bob", "Cy", 0, MSGATTR_PRIVATE); break;
    case PRIVATE_TO_ME: post(1, "x", "Bob", "Ann", 0, MSGATTR_PRIVATE); break;
    case PRIVATE_FROM_ME: post(1, "x", "Ann Reader", "Cy", 0, MSGATTR_PRIVATE); break;
    case DELETED: post(1, "x", "Bob", "Cy", 0, 0, MSGSTATUS_DELETED); break;
    case UNVALIDATED: post(1, "x", "Bob", "Cy", 0, 0, MSGSTATUS_UNVALIDATED); break;
    case UNVALIDATED_MINE: post(1, "x", "Ann", "Cy", 0, 0, MSGSTATUS_UNVALIDATED); break;
    }
    std::vector<std::pair<std::string, std::string>> steps;
    // A caller who may read private messages is asked [Q154] before reading. Yes lets them be
    // shown; at level 10 the question does not come.
    if (row.level >= 200) steps.push_back({"[Q154]", "Y"});
    reader_keys({"N"}, steps);
    read_messages("/AREA=1", nullptr);
    // A hidden message leaves no body at all, so the expected list is empty rather than holding a
    // blank entry.
    EXPECT_EQ(bodies(text_sent()), row.shown ? V{"x"} : V{}) << row.name;
}

INSTANTIATE_TEST_SUITE_P(Table, Privacy, ::testing::ValuesIn(ROWS));

TEST_F(ReaderCall, OnlyTheRecipientMarksPrivateMailReceived)
{
    area(1, "General");
    // Ann is the sender here, so she may read the message, but only Cy's reading could mark it
    // received.
    uint16_t n = post(1, "x", "Ann", "Cy", 0, MSGATTR_PRIVATE);
    reader_keys({"N"});
    read_messages("/AREA=1", nullptr);
    EXPECT_EQ(bodies(text_sent()), V{"x"});
    EXPECT_FALSE(header(1, n).attr & MSGATTR_RECEIVED) << "the sender read it";
}

TEST_F(ReaderCall, RdprvDoesNotOpenPrivateMailOfOthersWithoutTheRight)
{
    area(1, "General");
    post(1, "x", "Bob", "Cy", 0, MSGATTR_PRIVATE);
    // Level 10 fails the area's S200, and the option does not make up for that. With nothing to
    // show there is no key prompt, so no keys are scripted.
    read_messages("/AREA=1/RDPRV", nullptr);
    EXPECT_EQ(bodies(text_sent()), V{});
}

TEST_F(ReaderCall, AnsweringNoKeepsPrivateMailOfOthersHiddenForTheRun)
{
    area(1, "General");
    area(2, "Second");
    // The combined scan goes over several areas, so the index must know both before it starts.
    index_areas();
    state.session.user.online_sl = 200;
    post(1, "a", "Bob", "Cy", 0, MSGATTR_PRIVATE);
    post(2, "b", "Bob", "Cy", 0, MSGATTR_PRIVATE);
    post(2, "c", "Bob", "Cy");
    // One key is enough, because c is the only message that reaches the key prompt.
    answers({{"[Q154]", "N"}, {"[P159]", "N"}});
    read_messages("/COMBINED", nullptr);
    std::string seen = text_sent();
    EXPECT_EQ(bodies(seen), V{"c"});
    // The first and the last place being the same means that the second area did not bring the
    // question up again.
    EXPECT_EQ(seen.find("[Q154]"), seen.rfind("[Q154]")) << "asked once";
}

// One case for msg_relation: the two names, the area's type, whose addresses the header carries,
// which end is asked about, and the expected result. A result of 0 means no relation.
struct RELATIONROW {
    const char* from;
    const char* to;
    int echo;
    bool from_here;  // the addresses are this system's
    int mode;
    int bits;
};

// When both ends are the caller, RELATE_EITHER reports the sender and RELATE_RECIPIENT the
// addressee. In NetMail the name alone is not enough: the same Bob to Ann counts only with this
// system's address.
const RELATIONROW RELATIONS[] = {
    {"Bob", "Ann", AREA_LOCAL, true, RELATE_EITHER, REL_TO_ALIAS},
    {"Bob", "ANN READER", AREA_LOCAL, true, RELATE_EITHER, REL_TO_REAL},
    {"Ann", "Ann Reader", AREA_LOCAL, true, RELATE_EITHER, REL_FROM_ALIAS},
    {"Ann", "Ann Reader", AREA_LOCAL, true, RELATE_RECIPIENT, REL_TO_REAL},
    {"Ann", "Bob", AREA_LOCAL, true, RELATE_SENDER, REL_FROM_ALIAS},
    {"Bob", "Cy", AREA_LOCAL, true, RELATE_EITHER, 0},
    {"Ann", "Cy", AREA_NETMAIL, false, RELATE_EITHER, 0},
    {"Bob", "Ann", AREA_NETMAIL, false, RELATE_EITHER, 0},
    {"Bob", "Ann", AREA_NETMAIL, true, RELATE_EITHER, REL_TO_ALIAS},
};

TEST_F(ReaderCall, RelationTable)
{
    state.config.fido_address[0] = 2;
    state.config.fido_address[1] = 250;
    state.config.fido_address[2] = 1;
    for (const RELATIONROW& r : RELATIONS) {
        MSGAREA a = {};
        // The area type is kept in the upper bits of the flags, so it is shifted into its place
        // there.
        a.flags = static_cast<uint16_t>(r.echo << MSGAREA_ECHO_TYPE_SHIFT);
        MSGHDR h = {};
        set_text_field(h.from_real, r.from);
        set_text_field(h.to_real, r.to);
        // The first address equals the three numbers set in the configuration above, with point 0;
        // the other differs in zone and net.
        FTNADDR here = {2, 250, 1, 0}, away = {1, 1, 1, 0};
        h.orig_addr = r.from_here ? here : away;
        h.dest_addr = r.from_here ? here : away;
        EXPECT_EQ(msg_relation(&h, &a, r.mode), r.bits) << r.from << " -> " << r.to << " mode " << r.mode;
    }
    MSGAREA a = {};
    MSGHDR h = {};
    set_text_field(h.to_real, "sysop");
    // The caller's alias now equals the configured sysop name, which is what makes mail to "sysop"
    // this caller's own.
    set_text_field(state.session.user.alias, "Sam Sysop");
    EXPECT_EQ(msg_relation(&h, &a, RELATE_RECIPIENT), REL_TO_ALIAS) << "\"sysop\" stands for the sysop's name";
}

}  // namespace
