// The nodelist compiler against crashlist (Debian's crashmail package)
// compiling the same generated list of about 30,000 nodes, 10,000 look-ups
// of random listed addresses, relinking the replies of areas of 5,000
// and 20,000 messages (relinking is linear: four times the messages within
// six times the time), and the *.MSG export of 10,000 and 50,000 pending
// echomail messages against crashmail's SCAN of the same files (within
// twice its time, and linear: five times the messages within six times the
// time).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "store/fidomsg/fidomsg.h"
#include "store/msgbase/echoinfo.h"
#include "store/msgbase/msgbase.h"
#include "store/nodelist/nodelist.h"
#include "store/records/runstate.h"
#include "store/relink/relink.h"
#include "tests/store/nodelist/nodelist_gen.h"

namespace {

constexpr const char* TOPIC = "fido";
constexpr int LOOKUPS = 10000;
constexpr int RUNS = 3;
// At most as long as crashlist takes on the same list.
constexpr double COMPILE_RATIO = 1.0;
constexpr double LOOKUP_MS = 1000.0;
constexpr double RELINK_MS = 3000.0;
// Four times the messages may take six times the time. Quadratic work would come to about sixteen
// times and miss the target.
constexpr double RELINK_RATIO = 6.0;
constexpr int EXPORT_SMALL = 10000;
constexpr int EXPORT_LARGE = 50000;
constexpr double EXPORT_CRASHMAIL_RATIO = 2.0;
// Five times the messages may take six times the time, where quadratic work would take about
// twenty-five.
constexpr double EXPORT_LINEAR_RATIO = 6.0;

RUNSTATE state;
// Global because best_of takes plain function pointers, so compile_crashlist has no other way to
// learn the directory.
std::string root;

// The result of fclose counts too, since buffered bytes may reach the disk only then and fail
// there.
bool write_text(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// Keeps the shortest time, the one least disturbed by other work on the machine. One failed run
// makes the whole figure -1, which no real time can be.
double best_of(int runs, bool (*run)())
{
    double best = -1;
    for (int i = 0; i < runs; i++) {
        BENCHCLOCK::time_point t = BENCHCLOCK::now();
        if (!run()) return -1;
        double ms = ms_since(t);
        if (best < 0 || ms < best) best = ms;
    }
    return best;
}

bool compile_ours() { return compile_nodelists() == 0; }
bool compile_crashlist()
{
    std::string cmd = "crashlist " + root + "/CRASH >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Milliseconds to relink an area of count messages, one in two a reply.
double relink_area(int16_t area, int count)
{
    MSGAREA a = {};
    init_msg_area(&a, area, 0);
    // Room for the largest area laid here, and still within the 16 bits of a message number.
    a.max_msgs = 65000;
    if (create_msg_area(area, &a) != MSG_OK) return -1;
    MSGAREAHOLD hold;
    if (hold_msg_area(&hold, area) != MSG_OK) return -1;
    // A fixed seed gives the same reply pattern in every run, so times can be compared.
    std::mt19937 rng(7);
    for (int i = 0; i < count; i++) {
        char body[160];
        // Even messages and message 1 are originals; every odd one from 3 on is a reply. The
        // modulo is done before the mask, so a reply names an even number below its own: message 7
        // draws 0 to 6 and names 0, 2, 4 or 6. Its parent is therefore always an original already
        // in the area.
        if (i % 2 == 0 || i < 2)
            std::snprintf(body, sizeof body, "\x01MSGID: 1:100/1 %08x\nText of message %d\n", unsigned(i), i);
        else
            std::snprintf(body, sizeof body, "\x01MSGID: 1:100/1 %08x\n\x01REPLY: 1:100/1 %08x\nA reply\n", unsigned(i),
                          unsigned(rng() % unsigned(i) & ~1u));
        MSGHDR h = {};
        set_text_field(h.subject, "Subject");
        uint16_t number;
        if (append_msg(&hold, &h, body, std::strlen(body), &number) != MSG_OK) return -1;
    }
    // Laying the area is over and the hold given back before the clock starts, so only the
    // relinking is timed.
    release_msg_area(&hold);
    BENCHCLOCK::time_point t = BENCHCLOCK::now();
    int linked = relink_replies(area);
    double ms = ms_since(t);
    // Half the messages are odd and message 1 is no reply: 5,000 messages give 2,499 links. Any
    // other number means the work was not done, and its time is worthless. The formula needs an
    // even count.
    return linked == count / 2 - 1 ? ms : -1;
}

// An echomail area of count messages, each pending in echoinfo.dat, whose
// Message Path is C:\dir (made empty).
bool lay_export_area(int16_t area, int count, const char* dir)
{
    std::filesystem::remove_all(root + "/" + dir);
    std::filesystem::create_directory(root + "/" + dir);
    MSGAREA a = {};
    init_msg_area(&a, area, 0);
    a.max_msgs = 65000;
    // Clears the echo type bits that init_msg_area set and puts echomail in their place, leaving
    // the other flags as they were.
    a.flags = static_cast<uint16_t>((a.flags & ~MSGAREA_ECHO_TYPE_MASK) | (AREA_ECHOMAIL << MSGAREA_ECHO_TYPE_SHIFT));
    set_text_field(a.msg_path, (std::string("C:\\") + dir).c_str());
    if (create_msg_area(area, &a) != MSG_OK) return false;
    MSGAREAHOLD hold;
    if (hold_msg_area(&hold, area) != MSG_OK) return false;
    bool ok = true;
    for (int i = 0; ok && i < count; i++) {
        char body[256];
        // The area sits above bit 20 of the MSGID and the message below it, so ids of different
        // areas never meet: message 5 of area 3 is 00300005. This holds for counts up to
        // 1,048,576.
        std::snprintf(body, sizeof body,
                      "\x01MSGID: 1:100/1 %08x\nEchomail message %d of the benchmark, a line of text\n"
                      "and a second line\n--- Velnor\n * Origin: Bench (1:100/1)\n",
                      unsigned(area) << 20 | unsigned(i), i);
        MSGHDR h = {};
        set_text_field(h.subject, "Benchmark subject");
        set_text_field(h.from, "Sysop Sam");
        set_text_field(h.to, "All");
        h.date = 788927696;
        h.orig_addr = FTNADDR{1, 100, 1, 0};
        h.dest_addr = FTNADDR{1, 100, 2, 0};
        h.attr = MSGATTR_LOCAL;
        uint16_t number = 0;
        // append_msg hands back the number that the pending entry needs, so the message goes
        // first. A failure of either ends the loop, and the hold is still released below.
        ok = append_msg(&hold, &h, body, std::strlen(body), &number) == MSG_OK;
        ok = ok && append_echoinfo(area, number) == 0;
    }
    release_msg_area(&hold);
    return ok;
}

// Milliseconds of crashmail's SCAN of C:\dir, which packs every message
// there for 1:100/2; -1 when it did not run or did not export count.
double crashmail_scan(const char* dir, int count)
{
    std::string cm = root + "/CM";
    // Starting from nothing each time keeps the log and the dupe file of the 10,000 scan out of
    // the 50,000 one.
    std::filesystem::remove_all(cm);
    // The empty name comes first because create_directory makes one level only, and the others lie
    // inside it.
    for (const char* d : {"", "/in", "/out", "/tmp", "/pkt"}) std::filesystem::create_directory(cm + d);
    // The BENCH area points straight at the directory our export wrote, so crashmail works on the
    // very same files.
    std::string prefs = "SYSOP \"Sysop Sam\"\nLOGFILE \"" + cm + "/cm.log\"\nLOGLEVEL 2\nDUPEFILE \"" + cm +
                        "/dupes\" 200\nINBOUND \"" + cm + "/in\"\nOUTBOUND \"" + cm + "/out\"\nTEMPDIR \"" + cm +
                        "/tmp\"\nCREATEPKTDIR \"" + cm + "/tmp\"\nPACKETDIR \"" + cm +
                        "/pkt\"\nDEFAULTZONE 1\nAKA 1:100/1\nDOMAIN \"FidoNet\"\nNODE 1:100/2 \"\" \"\"\n"
                        "NETMAIL \"NETMAIL\" 1:100/1 MSG \"" +
                        cm + "/net\"\nAREA \"BAD\" 1:100/1 MSG \"" + cm + "/bad\"\nAREA \"BENCH\" 1:100/1 MSG \"" +
                        root + "/" + dir + "\"\nEXPORT 1:100/2\n";
    if (!write_text(cm + "/crashmail.prefs", prefs)) return -1;
    std::string cmd = "cd '" + cm + "' && crashmail SETTINGS '" + cm + "/crashmail.prefs' SCAN >/dev/null 2>&1";
    // The time includes starting the shell and crashmail, but not laying the directories or
    // reading the log.
    BENCHCLOCK::time_point t = BENCHCLOCK::now();
    int rc = std::system(cmd.c_str());
    double ms = ms_since(t);
    FILE* f = std::fopen((cm + "/cm.log").c_str(), "rb");
    std::string log;
    if (f != nullptr) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) log.append(buf, n);
        std::fclose(f);
    }
    // The exit status does not tell how much was exported, so the log must name the full count as
    // well.
    bool all = log.find(std::to_string(count) + " messages exported") != std::string::npos;
    return rc == 0 && all ? ms : -1;
}

// The export of count pending messages and crashmail's SCAN of what it
// wrote; false when either did not do its work.
bool measure_export(int16_t area, int count, const char* dir, double* ours, double* theirs)
{
    if (!lay_export_area(area, count, dir)) return false;
    BENCHCLOCK::time_point t = BENCHCLOCK::now();
    // Must run before crashmail_scan, which reads the files written here. The call takes no area,
    // so the count returned is what shows that it handled the messages just laid.
    int written = export_fido_msgs();
    *ours = ms_since(t);
    if (written != count) return false;
    *theirs = crashmail_scan(dir, count);
    return *theirs >= 0;
}

void export_figures()
{
    // Asked first, so that no time goes into laying 60,000 messages when there is nothing to
    // compare with.
    if (std::system("command -v crashmail >/dev/null") != 0) {
        cannot_measure(TOPIC, "crashmail (Debian's package) is not installed");
        return;
    }
    double small = 0, small_cm = 0, large = 0, large_cm = 0;
    // Areas 3 and 4, since main has already created 1 and 2 for the relinking.
    if (!measure_export(3, EXPORT_SMALL, "EXP10K", &small, &small_cm) ||
        !measure_export(4, EXPORT_LARGE, "EXP50K", &large, &large_cm)) {
        cannot_measure(TOPIC, "the *.MSG export or crashmail's SCAN did not do its work");
        return;
    }
    print_ratio(TOPIC, "*.MSG export of 10,000 messages", small, "crashmail SCAN", small_cm, "ms",
                EXPORT_CRASHMAIL_RATIO);
    print_ratio(TOPIC, "*.MSG export of 50,000 messages", large, "crashmail SCAN", large_cm, "ms",
                EXPORT_CRASHMAIL_RATIO);
    print_ratio(TOPIC, "*.MSG export of 50,000 against 10,000 messages", large, "10,000", small, "ms",
                EXPORT_LINEAR_RATIO);
}

}  // namespace

int main()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "fido-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
        cannot_measure(TOPIC, "no temporary directory");
        return bench_status();
    }
    root = tmpl;
    for (const char* d : {"NODELIST", "CRASH", "MSGBASE", "SYS"}) std::filesystem::create_directory(root + "/" + d);
    set_drive_root('C', root.c_str());
    init_run_state(state);
    set_run_state(&state);
    set_text_field(state.config.msgbase_dir, "C:\\MSGBASE");
    set_text_field(state.config.system_dir, "C:\\SYS");
    set_text_field(state.config.nodelist_dir, "C:\\NODELIST");
    state.node_number = 1;

    GENNODELIST g = generate_nodelist(4, 120, 65);
    // Both compilers get the same text, each in a directory of its own, so neither finds the
    // other's output.
    bool laid = write_text(root + "/NODELIST/nodelist.ctl", ":FidoNet,nodelist\ncountry 1\ncost 10 50\n1-555- 5\n") &&
                write_text(root + "/NODELIST/nodelist.123", g.text) &&
                write_text(root + "/CRASH/nodelist.123", g.text) &&
                write_text(root + "/CRASH/cmnodelist.prefs", "nodelist\n");
    if (!laid) cannot_measure(TOPIC, "the nodelists could not be written");
    std::printf("%s  generated nodelist: %zu listed addresses, %zu bytes\n", TOPIC, g.listed.size(), g.text.size());

    double ours = laid ? best_of(RUNS, compile_ours) : -1;
    // Looked for first, so a machine without crashlist gives -1 at once and is reported apart from
    // a failure of our own compiler.
    double theirs = laid && std::system("command -v crashlist >/dev/null") == 0 ? best_of(RUNS, compile_crashlist) : -1;
    if (ours < 0)
        cannot_measure(TOPIC, "compile_nodelists failed");
    else if (theirs < 0)
        cannot_measure(TOPIC, "crashlist (Debian's crashmail package) did not run");
    else
        print_ratio(TOPIC, "compiling the nodelist (best of 3)", ours, "crashlist", theirs, "ms", COMPILE_RATIO);

    std::vector<std::string> addrs;
    for (auto& [a, line] : g.listed)
        if (a.find('.') == std::string::npos) addrs.push_back(a);  // the points are in no list here
    std::mt19937 rng(42);
    std::vector<std::string> picks;
    // Drawn before the clock starts, so the random numbers are not timed; the fixed seed repeats
    // the same picks. The modulo needs at least one address in addrs.
    for (int i = 0; i < LOOKUPS; i++) picks.push_back(addrs[rng() % addrs.size()]);
    BENCHCLOCK::time_point t = BENCHCLOCK::now();
    NODELIST list;
    // Inside the timed span on purpose. If opening fails, found stays 0 and the figure is reported
    // as not measured.
    bool opened = list.open();
    int found = 0;
    for (const std::string& a : picks) {
        std::string line;
        // Every pick comes from the generated list, so one miss is an error and not an unlisted
        // node.
        if (opened && list.find_node("nodelist", parse_node_address(a.c_str()), &line)) found++;
    }
    double lookup_ms = ms_since(t);
    if (found != LOOKUPS)
        cannot_measure(TOPIC, "only %d of %d look-ups found their node", found, LOOKUPS);
    else
        print_figure(TOPIC, "10,000 random look-ups (with opening the index)", lookup_ms, "ms", LOOKUP_MS);

    // Each size gets a fresh area and a single timed run, not a best of three.
    double small = relink_area(1, 5000);
    double large = relink_area(2, 20000);
    if (small < 0 || large < 0) {
        cannot_measure(TOPIC, "relinking did not link what it should");
    } else {
        print_figure(TOPIC, "relinking an area of 20,000 messages", large, "ms", RELINK_MS);
        print_ratio(TOPIC, "relinking 20,000 against 5,000 messages", large, "5,000", small, "ms", RELINK_RATIO);
    }
    export_figures();

    // The run state and the drive mapping are dropped before the directory they refer to is
    // removed.
    set_run_state(nullptr);
    set_drive_root('C', nullptr);
    std::filesystem::remove_all(root);
    return bench_status();
}
