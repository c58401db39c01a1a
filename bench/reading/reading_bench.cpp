// The personal mail check and the new-message counts on 1,000 areas of 300
// messages each: the time each takes at logon on a warm cache (target:
// under 200 ms).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_drive.h"
#include "layouts/text_field.h"
#include "messages/mailcheck/mail_check.h"
#include "platform/host/dos_path.h"
#include "store/msgbase/msgbase.h"
#include "store/records/runstate.h"

namespace {

constexpr const char* TOPIC = "reading";
// Areas are numbered 0 to 999 and the messages inside one by i from 0 to 299. lay_area and the
// expected totals in main both use these two indexes, so a change to one pattern needs the same
// change in the other.
constexpr int AREAS = 1000;
constexpr int MESSAGES = 300;
constexpr int PASSES = 5;
constexpr double LOGON_LIMIT_MS = 200.0;
constexpr const char* CALLER = "Ann Reader";

// main fills in the directories and the caller after open_bench_drive has had it. The measured
// calls are not handed this record.
RUNSTATE state;

// The files of one area written whole: the record, the headers, the texts.
bool lay_area(const std::string& root, int n)
{
    MSGAREA a{};
    init_msg_area(&a, static_cast<int16_t>(n), 0);
    char name[32];
    std::snprintf(name, sizeof name, "Area %d", n);
    set_text_field(a.name, name);
    set_text_field(a.sponsor_sacs, "S255");
    std::string texts;
    std::vector<MSGHDR> headers(MESSAGES);
    for (int i = 0; i < MESSAGES; ++i) {
        MSGHDR& h = headers[i];
        h = MSGHDR{};
        set_text_field(h.subject, "Subject of a message");
        set_text_field(h.from, "Bob Baker");
        set_text_field(h.from_real, "Bob Baker");
        // Spreads the caller's mail unevenly over the areas. Area 0 has it at i = 0, 40, ... 280,
        // which is 8 messages; area 20 has it at i = 20, 60, ... 260, which is 7.
        bool to_caller = (i + n) % 40 == 0;
        set_text_field(h.to, to_caller ? CALLER : "All");
        set_text_field(h.to_real, to_caller ? CALLER : "All");
        // In area 0 this marks i = 0, 120 and 240 as received, so 5 of the 8 are left for the
        // check to find.
        if (to_caller && i % 3 == 0) h.attr = MSGATTR_RECEIVED;
        h.number = static_cast<uint16_t>(i + 1);
        // Taken before the text is appended, so it is the start of this message's text. Each text
        // is 16 characters and a zero byte, which puts message i at offset 17 * i.
        h.text_offset = static_cast<int32_t>(texts.size());
        texts += "A line of text.\n";
        texts += '\0';
    }
    // The numbers run from 1 to 300 without gaps, so the count and the last number are equal.
    a.msg_count = MESSAGES;
    a.last_number = MESSAGES;
    std::string idx = root + "/" + std::to_string(n) + ".idx", dta = root + "/" + std::to_string(n) + ".dta";
    FILE* f = std::fopen(idx.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(&a, sizeof a, 1, f) == 1 &&
              std::fwrite(headers.data(), sizeof(MSGHDR), headers.size(), f) == headers.size();
    // The close stands first so that it runs even after a failed write. Its own result counts too,
    // since buffered data may only reach the disk here.
    ok = std::fclose(f) == 0 && ok;
    f = std::fopen(dta.c_str(), "wb");
    if (!f) return false;
    ok = std::fwrite(texts.data(), 1, texts.size(), f) == texts.size() && ok;
    return std::fclose(f) == 0 && ok;
}

// Calls f once untimed and then PASSES times on the clock, six calls in all. Whatever f leaves in
// captured variables comes from its last call, so f must reset its own totals.
template <typename F>
double median_ms(F&& f)
{
    f();  // loads the files into the cache
    std::vector<double> runs;
    for (int i = 0; i < PASSES; ++i) {
        auto t0 = BENCHCLOCK::now();
        f();
        runs.push_back(ms_since(t0));
    }
    return percentile(runs, 0.5);
}

}  // namespace

int main()
{
    std::string root = open_bench_drive(TOPIC, "vl_reading_bench", state);
    if (root.empty()) return bench_status();
    // lay_area writes to the host path in root, while the message code is given DOS paths, so the
    // files are found only if drive C: leads to root.
    set_text_field(state.config.msgbase_dir, "C:\\");
    set_text_field(state.config.system_dir, "C:\\");
    // Alias and real name both equal the text lay_area puts in h.to and h.to_real.
    set_text_field(state.session.user.alias, CALLER);
    set_text_field(state.session.user.real_name, CALLER);
    state.session.user.online_sl = 20;
    for (int n = 0; n < AREAS; ++n) {
        if (!lay_area(root, n)) {
            cannot_measure(TOPIC, "area %d cannot be laid in %s", n, root.c_str());
            std::filesystem::remove_all(root);
            return bench_status();
        }
    }

    // What the check must find: in each area the messages i with
    // (i + n) % 40 == 0, less the received third of them.
    unsigned expected = 0;
    // Works the total out from the pattern alone, without reading the files, so it can contradict
    // the mail check. Each comparison adds 0 or 1.
    for (int n = 0; n < AREAS; ++n)
        for (int i = 0; i < MESSAGES; ++i) expected += (i + n) % 40 == 0 && i % 3 != 0;
    unsigned found = 0;
    double mail_ms = median_ms([&] {
        // Without this reset the total would add up over all six calls.
        found = 0;
        for (const MAILCOUNT& m : find_personal_mail(true)) found += m.count;
    });
    unsigned fresh = 0, areas_counted = 0;
    double counts_ms = median_ms([&] {
        fresh = areas_counted = 0;
        for (int n = 0; n < AREAS; ++n) {
            NEWCOUNTS c{};
            // The last-read number varies by area: area 0 passes 0 and has 300 new messages, area
            // 299 passes 299 and has 1, area 300 starts again at 0. A failed call skips the area,
            // which then shows as a shortfall in areas_counted.
            if (!count_new_messages(static_cast<int16_t>(n), static_cast<uint16_t>(n % MESSAGES), &c)) continue;
            ++areas_counted;
            fresh += c.fresh;
        }
    });
    unsigned expected_fresh = 0;
    // The remainder is taken before the subtraction. Every 300 areas give 300 + 299 + ... + 1 =
    // 45,150, and 1,000 areas give 160,500.
    for (int n = 0; n < AREAS; ++n) expected_fresh += MESSAGES - n % MESSAGES;
    // Removed before the results are judged, so the early returns below leave no files behind.
    std::filesystem::remove_all(root);
    // A wrong total means the timed work was not the intended work, so no figure is printed for
    // either measurement.
    if (found != expected) {
        cannot_measure(TOPIC, "the mail check found %u messages, not %u", found, expected);
        return bench_status();
    }
    if (areas_counted != AREAS || fresh != expected_fresh) {
        cannot_measure(TOPIC, "the counts gave %u new messages in %u areas, not %u in %d", fresh, areas_counted,
                       expected_fresh, AREAS);
        return bench_status();
    }
    print_figure(TOPIC, "personal mail check, 1,000 areas of 300 messages", mail_ms, "ms", LOGON_LIMIT_MS);
    print_figure(TOPIC, "new-message counts, 1,000 areas of 300 messages", counts_ms, "ms", LOGON_LIMIT_MS);
    return bench_status();
}
