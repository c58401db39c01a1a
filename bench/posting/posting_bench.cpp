// The posting rate through post_message into one area and into 100 areas,
// and the full-screen editor's cost per key on a 100-line message. See
// README.md for the targets.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "apps/vlnr/wiring.h"
#include "bench/bench_figures.h"
#include "layouts/text_field.h"
#include "messages/editor/editor.h"
#include "messages/posting/posting.h"
#include "platform/host/dos_path.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/remote_keys.h"
#include "store/msgbase/msgbase.h"
#include "store/records/runstate.h"

namespace {

constexpr const char* TOPIC = "posting";
// Must stay a multiple of AREAS: main expects exactly 10,000 / 100 = 100 messages in each of the
// spread areas.
constexpr int POSTS = 10000;
constexpr int AREAS = 100;
constexpr double POST_MS_LIMIT = 2.0;
constexpr double SPREAD_RATIO = 2.0;
constexpr int EDITOR_LINES = 100;
constexpr int KEYS = 3000;
constexpr double KEY_MS_LIMIT = 1.0;

RUNSTATE state;
std::string root;

// The result of fclose counts as well, since buffered bytes may not reach the file until then.
bool write_file(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

bool new_area(int16_t n)
{
    MSGAREA a{};
    init_msg_area(&a, n, 0);
    return create_msg_area(n, &a) == MSG_OK;
}

// An area that cannot be read gives 0, which fails the count check in main just as lost posts do.
uint16_t message_count(int16_t n)
{
    MSGAREA a{};
    return read_msg_area(&a, n) == 0 ? a.msg_count : 0;
}

// Milliseconds for POSTS posts, area k of them in area first + k % spread.
double post_all(int16_t first, int spread)
{
    const std::string body = std::string(240, 'p') + "\nA second line of the message.\n";
    // The host's path to the file that post_message finds under C:\TEMP, the configured temp_dir;
    // the two must name the same directory.
    const std::string msgtmp = root + "/TEMP/msgtmp";
    BENCHCLOCK::time_point t0 = BENCHCLOCK::now();
    for (int i = 0; i < POSTS; ++i) {
        // With first 2 and spread 100 the posts go round areas 2 to 101; with spread 1 they all go
        // to first.
        int16_t area = static_cast<int16_t>(first + i % spread);
        // The text is written anew for each post and its cost is part of the figure, equally in
        // both runs, so the ratio between them stays fair.
        if (!write_file(msgtmp, body)) return -1;
        char options[96];
        snprintf(options, sizeof options, "/A%d/S\"Message %d\"/T\"All\"/C/N", area, i);
        if (post_message(options, POST_MODE_SYSTEM) != POST_DONE) return -1;
    }
    return ms_since(t0);
}

// The largest CPU time of one key, in milliseconds.
double editor_worst_key()
{
    // A newline follows each third piece only, so the 100 pieces make 33 long paragraphs and an
    // open last one, and the editor gets text longer than a screen line to handle.
    std::string text;
    for (int i = 0; i < EDITOR_LINES; ++i) {
        text += "Line " + std::to_string(i) + " of the message, with words enough to fill";
        text += i % 3 == 2 ? " the line.\n" : " ";
    }
    if (!write_file(root + "/TEMP/fsbench", text)) return -1;
    FILE* sink = fopen("/dev/null", "wb");
    if (sink == nullptr) return -1;
    capture_file = sink;
    out_state.flags |= OUTF_CAPTURE_ONLY;
    void* editor = open_fullscreen_bench("C:\\TEMP\\fsbench", EDITF_LOAD_AS_TEXT);
    // Ctrl-A and Ctrl-F: the word moves, which may walk many lines.
    const uint16_t moves[] = {KEY_DOWN, KEY_DOWN, KEY_RIGHT, KEY_RIGHT, KEY_UP, KEY_END,
                              KEY_HOME, KEY_PGDN, KEY_PGUP,  1,         6};
    double worst = 0;
    for (int i = 0; i < KEYS; ++i) {
        uint16_t key;
        // Out of ten keys one moves the cursor, one deletes, one is a space and seven are letters.
        // The move is picked by i / 10, so it steps through the 11 moves in turn: i = 90 gives
        // Ctrl-A, i = 100 Ctrl-F, i = 110 the first again. Each hundredth key is Enter instead of
        // a space, 30 in all.
        switch (i % 10) {
        case 0: key = moves[(i / 10) % (sizeof moves / sizeof moves[0])]; break;
        case 5: key = '\b'; break;
        case 9: key = i % 100 == 99 ? '\r' : ' '; break;
        default: key = static_cast<uint16_t>('a' + i % 26);
        }
        // CPU time of this thread: a worst case by the clock would pick up whatever else the
        // machine ran during one key.
        double t0 = thread_cpu_ms();
        press_fullscreen_bench(editor, key);
        double t = thread_cpu_ms() - t0;
        if (t > worst) worst = t;
    }
    close_fullscreen_bench(editor);
    // Both are globals that outlive this function. The capture file is cleared before the close,
    // so nothing is left pointing at a closed stream.
    out_state.flags &= static_cast<uint16_t>(~OUTF_CAPTURE_ONLY);
    capture_file = nullptr;
    fclose(sink);
    return worst;
}

}  // namespace

int main()
{
    char tmpl[] = "/tmp/vl_posting_bench_XXXXXX";
    if (!mkdtemp(tmpl)) {
        cannot_measure(TOPIC, "no scratch directory");
        return bench_status();
    }
    root = tmpl;
    for (const char* d : {"MSGBASE", "SYS", "TEMP"}) std::filesystem::create_directory(root + "/" + d);
    set_drive_root('C', root.c_str());
    init_run_state(state);
    set_run_state(&state);
    wire_node_program();
    set_text_field(state.config.msgbase_dir, "C:\\MSGBASE");
    set_text_field(state.config.system_dir, "C:\\SYS");
    set_text_field(state.config.temp_dir, "C:\\TEMP");
    set_text_field(state.config.board_name, "Bench Board");
    state.node_number = 1;
    // Area 1 is for the single-area run, areas 2 to 101 for the spread one, so neither run meets
    // messages left by the other.
    for (int16_t n = 1; n <= 1 + AREAS; ++n)
        if (!new_area(n)) {
            cannot_measure(TOPIC, "area %d cannot be made", n);
            return bench_status();
        }

    double one = post_all(1, 1);
    double spread = post_all(2, AREAS);
    // The counts are read back from the areas themselves, so a post reported as done but not
    // stored spoils the measurement.
    bool counted = message_count(1) == POSTS;
    for (int16_t n = 2; n <= 1 + AREAS; ++n) counted = counted && message_count(n) == POSTS / AREAS;
    // Catches the -1 of a failed run, and a zero that would otherwise become the divisor of the
    // ratio.
    if (one <= 0 || spread <= 0 || !counted) {
        cannot_measure(TOPIC, "the posts did not all arrive (%.0f ms, %.0f ms)", one, spread);
    } else {
        print_figure(TOPIC, "10,000 posts into one area, per post", one / POSTS, "ms", POST_MS_LIMIT);
        print_figure(TOPIC, "10,000 posts into 100 areas, per post", spread / POSTS, "ms", POST_MS_LIMIT);
        print_ratio(TOPIC, "100 areas against one, per post", spread / POSTS, "one area", one / POSTS, "ms",
                    SPREAD_RATIO);
    }

    // Runs after the areas are checked and does not depend on them, so this figure is still taken
    // when the posts could not be measured.
    double worst = editor_worst_key();
    if (worst < 0)
        cannot_measure(TOPIC, "the full-screen editor could not be run");
    else
        print_figure(TOPIC, "full-screen editor, 100-line message, worst key of 3,000 (CPU)", worst, "ms",
                     KEY_MS_LIMIT);
    std::filesystem::remove_all(root);
    return bench_status();
}
