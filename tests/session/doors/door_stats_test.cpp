// Door statistics: the record per door, the bar graph, the sort, removing a
// door's records.
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "layouts/doorstat.h"
#include "session/doors/door_stats.h"
#include "tests/session/doors/door_call.h"
#include "tests/session/doors/door_checks.h"
#include "tests/support/killed_randomly.h"

namespace {

// Checks the door statistics kept in doorstat.dat, an array of DOORSTAT records with no header.
// Tests either build the file through add_door_stat or write it whole with put_records, run a
// listing, sort or delete, and read it back with records(). What the caller sees is checked
// through a prompt set of the test's own, which must be loaded before list_door_stats so that
// graph_lines() can take the six values apart. The last test kills a series of updates at random
// moments and checks that the file still adds up.
class DoorStats : public DoorCall {
protected:
    std::vector<DOORSTAT> records() { return door_stat_records(file("doorstat.dat")); }
    void put_records(const std::vector<DOORSTAT>& r)
    {
        put("doorstat.dat", std::string(reinterpret_cast<const char*>(r.data()), r.size() * sizeof(DOORSTAT)));
    }
    static DOORSTAT record(const char* name, int32_t runs, int32_t seconds, int32_t end = 0)
    {
        DOORSTAT r{};
        set_text_field(r.name, name);
        r.runs = runs;
        r.seconds = seconds;
        r.last_end = end;
        return r;
    }
    // Prompts of the test's own: the graph's line shows its six values.
    void load_graph_prompts()
    {
        std::string text = numbered_prompt_text({});
        std::string line = ":door graph format:[P196]\r\n";
        size_t at = text.find(line);
        // If the numbered line is not found the replacement has no place to go, so the test stops
        // here instead of failing later on an empty graph.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, line.size(), ":door graph format:<{/DATA0}{/DATA1}{/DATA2}{/DATA3}{/DATA4}{/DATA5}>\r\n");
        put("PROMPTS.GRF", text);
        ASSERT_EQ(load_prompts_from("C:\\PROMPTS.GRF"), PROMPTLOAD_OK);
    }
    // The graph lines the caller was shown: the six values of each.
    std::vector<std::vector<std::string>> graph_lines()
    {
        std::vector<std::vector<std::string>> out;
        std::string seen = text_sent();
        for (size_t at = seen.find("<{"); at != std::string::npos; at = seen.find("<{", at + 1)) {
            size_t end = seen.find("}>", at);
            std::vector<std::string> values;
            // Skips the opening "<{". In "<{A}{3}>" the first value starts at 2 and closes at 3,
            // the next starts at 5 and closes at 6, and position 8 is past the end mark, so the
            // loop stops.
            size_t pos = at + 2;
            while (pos < end) {
                size_t close = seen.find('}', pos);
                values.push_back(seen.substr(pos, close - pos));
                // Steps over the "}{" between two values. A value holding a brace of its own would
                // be split wrongly, so the bars must not use one.
                pos = close + 2;
            }
            out.push_back(values);
        }
        return out;
    }
};

}  // namespace

TEST_F(DoorStats, TheFirstRunMakesTheRecordAndLaterRunsAddToIt)
{
    // The name ends at the quote, so text from a door command line can be passed as it stands.
    add_door_stat("Trade\"", 100, 5000);
    std::vector<DOORSTAT> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_STREQ(r[0].name, "Trade");
    EXPECT_EQ(r[0].runs, 1);
    EXPECT_EQ(r[0].seconds, 100);
    EXPECT_EQ(r[0].last_end, 5000);
    // Another spelling finds the same record, and the first spelling is kept. Runs and seconds add
    // up (100 + 20), while the end time is replaced.
    add_door_stat("TRADE", 20, 6000);
    r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_STREQ(r[0].name, "Trade");
    EXPECT_EQ(r[0].runs, 2);
    EXPECT_EQ(r[0].seconds, 120);
    EXPECT_EQ(r[0].last_end, 6000);
}

TEST_F(DoorStats, NamesAgreeingInTheirFirst31CharactersShareARecord)
{
    // The two names differ in case and after the 31st character, and neither difference counts.
    // The 32nd byte of the field is left for the closing zero.
    std::string a = std::string(31, 'N') + "one", b = std::string(31, 'n') + "two";
    add_door_stat(a.c_str(), 1, 1);
    add_door_stat(b.c_str(), 1, 2);
    std::vector<DOORSTAT> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(std::string(r[0].name), std::string(31, 'N'));
    EXPECT_EQ(r[0].name[31], '\0');
    EXPECT_EQ(r[0].runs, 2);
}

TEST_F(DoorStats, TheGraphShowsEveryDoorWithItsBars)
{
    load_graph_prompts();
    std::string long_name(31, 'L');
    // One door has the most runs and another the most seconds, which shows that each bar is scaled
    // to the largest value of its own column.
    put_records({record(long_name.c_str(), 65535, 89, 777), record("Small", 1, 0, 5), record("Half", 32767, 90, 6)});
    list_door_stats("#*=-");
    std::vector<std::vector<std::string>> g = graph_lines();
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0][0], long_name);
    EXPECT_EQ(g[0][1], "65535");
    // Seconds are shown as minutes rounded to the nearest, so 89 gives 1 and 90 gives 2.
    EXPECT_EQ(g[0][2], "1");  // 89 seconds
    EXPECT_EQ(g[0][3], "777");
    EXPECT_EQ(g[0][4], std::string(55, '#'));
    // The bar is worked out from the seconds and not from the rounded minutes: 55 * 89 / 90 is 54,
    // where 1 minute of 2 would give 27. Blanks fill it up to 55.
    EXPECT_EQ(g[0][5], std::string(54, '=') + " ");
    EXPECT_EQ(g[1][4], std::string(55, ' '));
    EXPECT_EQ(g[1][5], std::string(55, ' '));
    EXPECT_EQ(g[2][2], "2");  // 90 seconds
    // 55 * 32767 / 65535 is just under 27.5 and gives 27.
    EXPECT_EQ(g[2][4], std::string(27, '#') + std::string(28, ' '));
    EXPECT_EQ(g[2][5], std::string(55, '='));
    // Four characters: the stored order stays.
    EXPECT_STREQ(records()[0].name, long_name.c_str());
}

TEST_F(DoorStats, APlainCallerGetsThePlainBars)
{
    load_graph_prompts();
    set_caller(TERM_ASCII);
    put_records({record("One", 2, 60)});
    list_door_stats("#*=-");
    std::vector<std::vector<std::string>> g = graph_lines();
    ASSERT_EQ(g.size(), 1u);
    // Of the four characters, the second and fourth serve a plain caller, for runs and time; the
    // first and third are for the others.
    EXPECT_EQ(g[0][4], std::string(55, '*'));
    EXPECT_EQ(g[0][5], std::string(55, '-'));
}

TEST_F(DoorStats, LongerDataSortsTheFileLargestFirstAndCounts)
{
    load_graph_prompts();
    put_records({record("A", 1, 300), record("B", 3, 100), record("C", 2, 200)});
    // A fifth character, even a blank, turns on sorting. The order is by runs and is written back
    // to the file: B with 3, C with 2, A with 1.
    list_door_stats("#*=- ");
    std::vector<DOORSTAT> r = records();
    EXPECT_STREQ(r[0].name, "B");
    EXPECT_STREQ(r[1].name, "C");
    EXPECT_STREQ(r[2].name, "A");
    // The number limits how many doors are shown and /T sorts by seconds, so A with 300 and C with
    // 200 are listed while B stays in the file.
    list_door_stats("#*=- 2/T");
    r = records();
    EXPECT_STREQ(r[0].name, "A");
    EXPECT_STREQ(r[1].name, "C");
    std::vector<std::vector<std::string>> g = graph_lines();
    ASSERT_EQ(g.size(), 5u);  // three, then two
    EXPECT_EQ(g[3][0], "A");
    // The shown text piles up from one listing to the next, so it is dropped here to count the
    // next listing alone.
    forget_shown();
    // A negative number sets no limit: all three doors are shown.
    list_door_stats("#*=- -4");
    EXPECT_EQ(graph_lines().size(), 3u);
    // A lower-case t does not sort by time.
    list_door_stats("#*=- /t");
    EXPECT_STREQ(records()[0].name, "B");
}

TEST_F(DoorStats, NoDoorEverTimedShowsReadError)
{
    load_numbered_prompts();
    list_door_stats("#*=-");
    EXPECT_EQ(shown_prompts(), std::vector<int>{PROMPT_READ_ERROR});
}

TEST_F(DoorStats, DeletingRemovesEveryRecordOfTheNameWithoutCase)
{
    put_records({record("Trade", 1, 1), record("Other", 2, 2), record("TRADE", 3, 3)});
    // The answer is queued beforehand because delete_door_stat asks for the name and waits for it.
    type_when_waiting("trade\r");
    delete_door_stat();
    std::vector<DOORSTAT> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_STREQ(r[0].name, "Other");
    // A name without a record leaves the file as it is.
    type_when_waiting("nobody\r");
    delete_door_stat();
    EXPECT_EQ(records().size(), 1u);
}

TEST_F(DoorStats, SortRecordsKeepsTheDesignedSelectionOrder)
{
    // Equal keys in descending order: the one further back comes first.
    std::vector<uint8_t> data = {1, 'a', 2, 'b', 1, 'c', 2, 'd'};
    sort_records(&data, 2, 0, 1, 1, nullptr);
    EXPECT_EQ(data, (std::vector<uint8_t>{2, 'd', 2, 'b', 1, 'a', 1, 'c'}));
    std::vector<uint8_t> text = {'b', '1', 'A', '2', 'c', '3'};
    sort_records(&text, 2, 0, -1, 0, nullptr);
    EXPECT_EQ(text, (std::vector<uint8_t>{'A', '2', 'b', '1', 'c', '3'}));
    // One byte is less than a two-byte record, so there is nothing to sort and the data must stay
    // untouched.
    std::vector<uint8_t> short_file = {9};
    sort_records(&short_file, 2, 0, 1, 0, nullptr);
    EXPECT_EQ(short_file, std::vector<uint8_t>{9});
}

namespace {

// Timed runs of known and new doors written one after another, killed at
// moments spread over the run: doorstat.dat keeps every door once with its
// runs and seconds in step, and the next run's record goes in whole.
TEST_F(DoorStats, UpdatesKilledAtRandomMomentsLeaveWholeRecords)
{
    // Both records start in step, at 60 seconds a run and 100 seconds a run, so any later mismatch
    // comes from an update cut short.
    auto base = [this] { put_records({record("Trade Wars", 10, 600), record("Legend", 5, 500)}); };
    auto runs = [] {
        for (int i = 0; i < 12; ++i) {
            add_door_stat("Trade Wars\"C:\\DOORS\\TW.EXE", 60, 1000 + i);
            add_door_stat("Legend", 100, 2000 + i);
            // A new door is added when i is 0, 3, 6 and 9, which makes four, so the file never
            // holds more than six records.
            if (i % 3 == 0) add_door_stat(("Door " + std::to_string(i / 3)).c_str(), 7, 3000 + i);
        }
    };
    long span = -1;
    for (int i = 0; i < 3; ++i) {
        base();
        long took = step_duration(runs);
        // The shortest of three timings is used, since a slow one would push many kills past the
        // end of the work.
        if (took > 0 && (span < 0 || took < span)) span = took;
    }
    ASSERT_GT(span, 0);
    // The fixed seed draws the same sequence of numbers in every test run.
    std::mt19937 random(31);
    int killed = 0;
    for (int round = 0; round < 60 && !HasFailure(); ++round) {
        base();
        // Kill times reach a quarter past the measured span: with 1000 us they lie between 1 and
        // 1251, so late updates are hit too, and some rounds finish unharmed.
        long at = 1 + static_cast<long>(random() % static_cast<unsigned long>(span + span / 4 + 1));
        if (killed_after(at, runs)) ++killed;
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(at) + " us");
        std::vector<DOORSTAT> v = records();
        ASSERT_GE(v.size(), 2u);
        EXPECT_LE(v.size(), 6u);
        std::set<std::string> names;
        for (const DOORSTAT& r : v) {
            // The name must hold a closing zero before it is used as a C string below.
            ASSERT_NE(memchr(r.name, 0, sizeof r.name), nullptr);
            EXPECT_TRUE(names.insert(r.name).second) << "twice: " << r.name;
        }
        EXPECT_STREQ(v[0].name, "Trade Wars");
        EXPECT_GE(v[0].runs, 10);
        EXPECT_LE(v[0].runs, 22);
        // For 13 runs this wants 600 + 60 * 3 = 780 seconds; a record with only one of its two
        // counts updated would fail.
        EXPECT_EQ(v[0].seconds, 600 + 60 * (v[0].runs - 10)) << "runs and seconds in step";
        EXPECT_EQ(v[1].seconds, 500 + 100 * (v[1].runs - 5));
        for (size_t i = 2; i < v.size(); ++i) EXPECT_EQ(v[i].seconds, 7 * v[i].runs);
        // The next run is counted in a whole file.
        add_door_stat("Legend", 100, 9999);
        std::vector<DOORSTAT> after = records();
        EXPECT_EQ(file("doorstat.dat").size() % sizeof(DOORSTAT), 0u);
        ASSERT_EQ(after.size(), v.size());
        EXPECT_EQ(after[1].runs, v[1].runs + 1);
    }
    RecordProperty("updates_killed", killed);
    // If no round was killed in time, the checks above have only seen complete runs and prove
    // nothing about interrupted ones.
    EXPECT_GT(killed, 0);
}

}  // namespace
