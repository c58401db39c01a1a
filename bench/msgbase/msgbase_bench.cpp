// The message base at two sizes, 10,000 and 50,000 messages: appending them
// one post at a time, finding headers by number in an area whose slots do
// not match the numbers (binary search), and packing the area with one
// message in seven deleted. Packing is linear: the larger pack must stay
// within 6 times the smaller one (5 times the messages).
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "store/msgbase/msgbase.h"
#include "store/msgbase/packing.h"
#include "store/records/runstate.h"

namespace {

constexpr int SMALL = 10000;
constexpr int LARGE = 50000;
// The same count of lookups is made in both areas, so the two timings differ by the size of the
// area and not by the work asked for.
constexpr int LOOKUPS = 20000;
constexpr int DELETED_EVERY = 7;
// Numbers are 16 bits wide: the last one in the larger gapped area is 10,000 + 50,000 = 60,000,
// still under 65,535.
constexpr int GAP = 10000;
constexpr double PACK_RATIO = 6.0;
constexpr double APPEND_RATIO = 6.0;
// A binary search takes about 13.3 halvings for 10,000 headers and 15.6 for 50,000, a ratio near
// 1.2; a scan from the front would come near 5 and break the limit.
constexpr double LOOKUP_RATIO = 2.0;

RUNSTATE state;
std::string root;

double now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Ends the process, so the helpers below need no error return and a figure is never printed from a
// failed step.
[[noreturn]] void fail(const char* what, int n)
{
    printf("msgbase  CANNOT MEASURE: %s (%d)\n", what, n);
    exit(1);
}

void new_area(int16_t area)
{
    MSGAREA a = {};
    init_msg_area(&a, area, 0);
    // Leaves room for the 50,000 posts of the larger area and still fits 16 bits.
    a.max_msgs = 65000;
    if (create_msg_area(area, &a) != MSG_OK) fail("create_msg_area", area);
}

// Milliseconds for count posts.
double append(int16_t area, int count)
{
    std::string body(300, 'x');
    body += "\n";
    double t0 = now_ms();
    for (int i = 1; i <= count; i++) {
        MSGHDR h = {};
        snprintf(h.subject, sizeof h.subject, "Message %d", i);
        // Marks 7, 14, 21 and so on as deleted while posting, which leaves pack_ms work to do:
        // 1,428 of 10,000 messages, 7,142 of 50,000.
        h.status = i % DELETED_EVERY == 0 ? MSGSTATUS_DELETED : 0;
        uint16_t number = 0;
        // A new area hands out numbers from 1, so post i has to come back as number i; anything
        // else means a post was lost or the area was not empty.
        if (post_msg(area, &h, body.data(), body.size(), 0, &number) != MSG_OK || number != i) fail("post_msg", i);
    }
    return now_ms() - t0;
}

// An area of count headers numbered from GAP + 1 (as if the first GAP had
// gone without a renumbering pack): no slot holds its number.
void make_gapped(int16_t area, int count)
{
    new_area(area);
    MSGAREAHOLD hold;
    if (hold_msg_area(&hold, area) != MSG_OK) fail("hold_msg_area", area);
    for (int i = 1; i <= count; i++) {
        // The append takes the number after last_number: for i = 1 it is set to 10,000, and slot 1
        // gets message 10,001. lookup_us relies on this numbering and checks it.
        hold.record.last_number = static_cast<uint16_t>(GAP + i - 1);
        MSGHDR h = {};
        if (append_msg(&hold, &h, "t", 1, nullptr) != MSG_OK) fail("append_msg", i);
    }
    release_msg_area(&hold);
}

// Microseconds per lookup of a random present number.
double lookup_us(int16_t area, int count)
{
    MSGAREAHOLD view;
    if (view_msg_area(&view, area) != MSG_OK) fail("view_msg_area", area);
    // A fixed seed makes runs repeatable: the same draws come each time for a given count.
    unsigned seed = 5;
    MSGHDR h;
    double t0 = now_ms();
    for (int i = 0; i < LOOKUPS; i++) {
        // The remainder is 0 to count - 1, so k is 1 to count and the number is one that
        // make_gapped wrote: 10,001 to 20,000 in the smaller area.
        int k = 1 + static_cast<int>(rand_r(&seed) % static_cast<unsigned>(count));
        uint16_t number = static_cast<uint16_t>(GAP + k);
        if (find_msg_header(&view, number, &h) == 0 || h.number != number) fail("find_msg_header", number);
    }
    // Total milliseconds to microseconds each: 40 ms for 20,000 lookups is 2 us.
    double t = (now_ms() - t0) * 1000.0 / LOOKUPS;
    release_msg_area(&view);
    return t;
}

// Expects an area filled by append with the same count, since the number of messages kept is
// worked out from it: 10,000 - 1,428 = 8,572, or 50,000 - 7,142 = 42,858.
double pack_ms(int16_t area, int count)
{
    PACKSTATS stats;
    double t0 = now_ms();
    if (pack_msg_area(area, 1, &stats) != MSG_OK) fail("pack_msg_area", area);
    double t = now_ms() - t0;
    int kept = count - count / DELETED_EVERY;
    // Without the check on rewritten, a pack that left the area as it was could pass for a very
    // fast one.
    if (static_cast<int>(stats.kept) != kept || !stats.rewritten) fail("pack kept", static_cast<int>(stats.kept));
    return t;
}

}  // namespace

int main()
{
    // mkdtemp writes the name it chose over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vl_msgbase_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    root = tmpl;
    std::filesystem::create_directory(root + "/MSGBASE");
    std::filesystem::create_directory(root + "/SYS");
    set_drive_root('C', root.c_str());
    init_run_state(state);
    set_run_state(&state);
    set_text_field(state.config.msgbase_dir, "C:\\MSGBASE");
    set_text_field(state.config.system_dir, "C:\\SYS");
    state.node_number = 1;

    // Areas 1 and 2 serve both append and pack, so the packs run last; the lookups have areas 3
    // and 4 to themselves.
    new_area(1);
    new_area(2);
    double small_append = append(1, SMALL);
    double large_append = append(2, LARGE);
    make_gapped(3, SMALL);
    make_gapped(4, LARGE);
    double small_lookup = lookup_us(3, SMALL);
    double large_lookup = lookup_us(4, LARGE);
    double small_pack = pack_ms(1, SMALL);
    double large_pack = pack_ms(2, LARGE);
    // The small timings are the divisors of the ratios below.
    if (small_append <= 0 || small_pack <= 0 || small_lookup <= 0) fail("a timing of zero", 0);

    printf("msgbase  append:   10,000 messages %.0f ms (%.1f us each)   50,000 messages %.0f ms (%.1f us each)"
           "   ratio %.2f (limit %.1f)\n",
           small_append, small_append * 1000 / SMALL, large_append, large_append * 1000 / LARGE,
           large_append / small_append, APPEND_RATIO);
    printf("msgbase  find a header by number, gapped slots:   10,000 headers %.2f us   50,000 headers %.2f us"
           "   ratio %.2f (limit %.1f)\n",
           small_lookup, large_lookup, large_lookup / small_lookup, LOOKUP_RATIO);
    printf("msgbase  pack (forced, 1 in 7 deleted):   10,000 messages %.1f ms   50,000 messages %.1f ms"
           "   ratio %.2f (limit %.1f)\n",
           small_pack, large_pack, large_pack / small_pack, PACK_RATIO);

    set_run_state(nullptr);
    set_drive_root('C', nullptr);
    std::filesystem::remove_all(root);
    bool ok = large_pack / small_pack <= PACK_RATIO && large_append / small_append <= APPEND_RATIO &&
              large_lookup / small_lookup <= LOOKUP_RATIO;
    if (!ok) printf("msgbase  OVER THE LIMIT\n");
    return ok ? 0 : 1;
}
