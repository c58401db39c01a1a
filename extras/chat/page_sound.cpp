// The page sounds of CONFIG.page_sound_dir: a digitised sound (.voc) on the
// card, else a tune (.tun: lines of music strings, a quoted string with a
// remark behind it played without the remark) on the speaker. A sound
// stops at a key, when the caller hangs up, and at the latest after
// PAGE_SOUND_LIMIT_MS of playing, so a page never holds the node for long.
#include "extras/chat/page_sound.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "layouts/text_field.h"
#include "platform/context/console_link.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_find.h"
#include "platform/host/host_clock.h"
#include "platform/input/wait_event.h"
#include "platform/sound/music.h"
#include "platform/sound/tone_queue.h"
#include "platform/sound/voice.h"
#include "platform/terminal/terminal.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr int TUNE_LINE_SIZE = 298;  // 297 characters
constexpr int TUNE_WAIT_MS = 10;

int64_t sound_deadline = 0;

// The page sound's abort routine; it also keeps the line and the tone
// queue going while the sound plays.
int stop_page_sound()
{
    console_link().run_due_work();
    if (page_key_waiting()) return 1;
    if (check_carrier()) return 1;
    return host_monotonic_ms() >= sound_deadline ? 1 : 0;
}

// The music string of a tune line: a leading double quote is skipped and
// the string ends at the next one.
char* music_of(char* line)
{
    char* start = line[0] == '"' ? line + 1 : line;
    char* quote = std::strchr(start, '"');
    if (quote) *quote = '\0';
    return start;
}

bool sound_dir(char* out, size_t size)
{
    char dir[sizeof run_state().config.page_sound_dir];
    get_text_field(dir, sizeof dir, run_state().config.page_sound_dir);
    size_t n = std::strlen(dir);
    if (n == 0) return false;
    int written = std::snprintf(out, size, "%s%s", dir, dir[n - 1] == '\\' ? "" : "\\");
    return written > 0 && static_cast<size_t>(written) < size;
}

void start_sound_clock() { sound_deadline = host_monotonic_ms() + PAGE_SOUND_LIMIT_MS; }

}  // namespace

int page_key_waiting() { return is_key_waiting(); }

void pick_page_sound(char* dest, size_t size, const char* extension)
{
    dest[0] = '\0';
    char dir[DOS_PATH_SIZE];
    char pattern[DOS_PATH_SIZE];
    if (!sound_dir(dir, sizeof dir)) return;
    int n = std::snprintf(pattern, sizeof pattern, "%s*%s", dir, extension);
    if (n < 0 || static_cast<size_t>(n) >= sizeof pattern) return;
    DOSFIND found;
    long count = 0;
    for (int r = find_first(pattern, 0, &found); r == 0; r = find_next(&found)) ++count;
    if (count == 0) return;
    long pick = random() % count;
    long i = 0;
    for (int r = find_first(pattern, 0, &found); r == 0; r = find_next(&found), ++i) {
        if (i != pick) continue;
        int w = std::snprintf(dest, size, "%s%s", dir, found.name);
        if (w < 0 || static_cast<size_t>(w) >= size) dest[0] = '\0';
        find_close(&found);
        return;
    }
}

void play_tune_file(const char* path)
{
    FILE* f = shared_open(path, "rt");
    if (f == nullptr) return;
    start_sound_clock();
    char line[TUNE_LINE_SIZE];
    bool stopped = false;
    while (!stopped && read_line(line, sizeof line, f) != nullptr) {
        if (play_music(music_of(line), stop_page_sound) != 0) stopped = true;
    }
    std::fclose(f);
    while (!tone_queue_empty()) {
        if (stopped || stop_page_sound()) {
            tone_queue_stop();
            break;
        }
        host_sleep_ms(TUNE_WAIT_MS);
    }
}

void play_page_sound()
{
    char path[DOS_PATH_SIZE];
    pick_page_sound(path, sizeof path, ".voc");
    start_sound_clock();
    bool played = path[0] != '\0' && !desqview_present && play_voice_file(path, stop_page_sound) == 0;
    if (played) return;
    pick_page_sound(path, sizeof path, ".tun");
    if (path[0] != '\0') play_tune_file(path);
}
