// The caller's choice of a netmail address through the compiled nodelist:
// confirmed with its cost, refused when unlisted or too dear for the
// caller's credit, accepted as typed when no nodelist is compiled.
#include "messages/fidonode/net_address.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "store/nodelist/nodelist.h"
#include "tests/support/session_call.h"

namespace {

// Plays a caller's keys through lookup_net_address and checks the returned address, the cost and
// the order of the prompts. A test that wants a nodelist calls compile() first and queues its keys
// with type(); ask() then runs the whole dialogue, with the fixture's fields as the places for the
// result. The caller's credit of 100 is what the costs in the list are measured against.
class NetAddress : public SessionCall {
protected:
    int16_t zone = 0, net = 0, node = 0, point = 0;
    // No line of the control file gives 999, so finding it afterwards shows that the lookup set no
    // cost.
    uint16_t cost = 999;
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("netaddress");
        ::mkdir((root + "/NODELIST").c_str(), 0755);
        ::mkdir((root + "/SYSTEM").c_str(), 0755);
        set_text_field(state.config.nodelist_dir, "C:\\NODELIST");
        set_text_field(state.config.system_dir, "C:\\SYSTEM");
        load_numbered_prompts({PROMPT_ADDRESS_CORRECT});
        state.session.user.net_credit = 100;
    }
    void compile()
    {
        // The cost goes by the start of the phone number. Node 1 at 1-555-1 matches 1-555- and
        // costs 5; node 2 at 49-1 matches 49- and costs 200, more than the credit of 100.
        put("NODELIST/nodelist.ctl", ":FidoNet,nodelist\ncountry 1\ncost 10 50\n1-555- 5\n49- 200\nEND\n");
        put("NODELIST/nodelist.001", "Zone,1,Z,X,Y,1-1\nHost,100,Net_100,X,Y,1-1\n,1,The_Board,Town,Sam_Sysop,1-555-1\n"
                                     ",2,Far,Town,Y,49-1\nPvt,3,Hidden,X,Y,-Unpublished-\n");
        ASSERT_EQ(compile_nodelists(), 0);
    }
    int ask(int16_t mode = NETADDR_ASK)
    {
        return lookup_net_address(&zone, &net, &node, &point, &cost, mode, ":FidoNet");
    }
};

TEST_F(NetAddress, AListedNodeIsShownWithItsCostAndConfirmed)
{
    compile();
    type("1:100/1\rY");
    EXPECT_EQ(ask(), 1);
    EXPECT_EQ(zone, 1);
    EXPECT_EQ(net, 100);
    EXPECT_EQ(node, 1);
    EXPECT_EQ(point, 0);
    EXPECT_EQ(cost, 5);
    EXPECT_EQ(shown_prompts(), (std::vector<int>{PROMPT_NET_ADDRESS, PROMPT_NODELIST_FMT_2, PROMPT_ADDRESS_CORRECT}));
}

TEST_F(NetAddress, UnlistedAndPrivateNodesAreInvalidUntilAnEmptyAnswer)
{
    compile();
    // Node 9 is not in the list and node 3 is there as Pvt, yet both get the same refusal. The
    // lone Enter ends the loop with 0.
    type("1:100/9\r1:100/3\r\r");
    EXPECT_EQ(ask(), 0);
    EXPECT_EQ(shown_prompts(), (std::vector<int>{PROMPT_NET_ADDRESS, PROMPT_INVALID_NODE, PROMPT_NET_ADDRESS,
                                                 PROMPT_INVALID_NODE, PROMPT_NET_ADDRESS}));
    EXPECT_EQ(cost, 999);
}

TEST_F(NetAddress, TooLittleCreditAsksAgain)
{
    compile();
    // The credit is checked after the Y: node 2 is confirmed and then refused for its cost of 200.
    // Node 1 could be paid for, but N declines it, and the empty answer gives up.
    type("1:100/2\rY1:100/1\rN\r");
    EXPECT_EQ(ask(), 0);
    EXPECT_EQ(shown_prompts(), (std::vector<int>{PROMPT_NET_ADDRESS, PROMPT_NODELIST_FMT_2, PROMPT_ADDRESS_CORRECT,
                                                 PROMPT_NOT_ENOUGH_CREDIT, PROMPT_NET_ADDRESS, PROMPT_NODELIST_FMT_2,
                                                 PROMPT_ADDRESS_CORRECT, PROMPT_NET_ADDRESS}));
}

TEST_F(NetAddress, AGivenAddressIsLookedUpWithoutAsking)
{
    compile();
    zone = 1, net = 100, node = 1;
    type("Y");
    EXPECT_EQ(ask(NETADDR_GIVEN), 1);
    EXPECT_EQ(cost, 5);
}

TEST_F(NetAddress, AQuestionMarkListsAndAsksAgain)
{
    compile();
    // The bare question mark gives one line and 1:100/? gives three. Zone 9 is not in the list, so
    // 9:? is answered as invalid.
    type("?\r1:100/?\r9:?\r\r");
    EXPECT_EQ(ask(), 0);
    EXPECT_EQ(shown_prompts(),
              (std::vector<int>{PROMPT_NET_ADDRESS, PROMPT_NETLIST_HEADER, PROMPT_NODELIST_FMT_1, PROMPT_NET_ADDRESS,
                                PROMPT_NETLIST_HEADER, PROMPT_NODELIST_FMT_1, PROMPT_NODELIST_FMT_1,
                                PROMPT_NODELIST_FMT_1, PROMPT_NET_ADDRESS, PROMPT_INVALID_NODE, PROMPT_NET_ADDRESS}));
}

TEST_F(NetAddress, WithoutACompiledNodelistTheTypedAddressIsTaken)
{
    // With no listing to show there is nothing to confirm, so no Y follows the address.
    type("2:5/6.7\r");
    EXPECT_EQ(ask(), 1);
    EXPECT_EQ(zone, 2);
    EXPECT_EQ(net, 5);
    EXPECT_EQ(node, 6);
    EXPECT_EQ(point, 7);
    EXPECT_EQ(cost, 999);
}

}  // namespace
