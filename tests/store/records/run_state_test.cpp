/*
 * Checks the start-up values of the run state and the switch that decides which run state is
 * current. set_run_state installs a caller's state, and the run_ accessors then refer to its
 * members directly; passing null brings back the program's own. Tests that install a local state
 * restore the program's before they return.
 */
#include <gtest/gtest.h>

#include "platform/context/run_records.h"
#include "platform/fileio/activity.h"
#include "store/records/runstate.h"

TEST(RunState, InitGivesTheStartUpState)
{
    RUNSTATE s;
    // Filling with 0x55 first shows that init_run_state itself writes the values checked below.
    memset(&s, 0x55, sizeof s);
    init_run_state(s);
    EXPECT_EQ(s.session.record_index, NO_USER_INDEX);
    EXPECT_EQ(s.session.event_time, -1);
    EXPECT_EQ(s.runopts.end_time, -1);
    EXPECT_EQ(s.node_number, 0);
    EXPECT_EQ(s.config.flags, 0);
    EXPECT_EQ(s.sysstat.calls_today, 0);
}

TEST(RunState, TestsInstallTheirOwnAndPutTheProgramsBack)
{
    RUNSTATE& program = run_state();
    RUNSTATE mine;
    init_run_state(mine);
    mine.node_number = 7;
    RUNSTATE* previous = set_run_state(&mine);
    EXPECT_EQ(previous, &program);
    EXPECT_EQ(&run_state(), &mine);
    EXPECT_EQ(run_state().node_number, 7);
    set_run_state(nullptr);
    EXPECT_EQ(&run_state(), &program);
}

TEST(RunState, TheProgramsOwnStartsWithNoUser)
{
    set_run_state(nullptr);
    EXPECT_EQ(run_state().session.record_index, NO_USER_INDEX);
    EXPECT_EQ(run_state().runopts.end_time, -1);
}

TEST(RunState, ThePlatformReadsAndSetsTheInstalledRecords)
{
    RUNSTATE mine;
    init_run_state(mine);
    mine.node_number = 5;
    mine.runopts.activity = 108;
    set_run_state(&mine);
    EXPECT_EQ(&run_config(), &mine.config);
    EXPECT_EQ(&run_session(), &mine.session);
    EXPECT_EQ(&run_options(), &mine.runopts);
    EXPECT_EQ(run_node_number(), 5);
    EXPECT_EQ(get_activity(), 108);
    // Setting works through the installed state too: the new activity must appear in mine.
    set_activity(ACT_WAITING);
    EXPECT_EQ(mine.runopts.activity, ACT_WAITING);
    set_run_state(nullptr);
    EXPECT_EQ(&run_options(), &run_state().runopts);
    EXPECT_EQ(run_node_number(), run_state().node_number);
}
