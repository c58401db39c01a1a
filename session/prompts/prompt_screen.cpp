/*
 * Draws the loading progress and the prompt lists on the first console window and holds the screen
 * until somebody has had time to read them. show_prompt_loading runs before the prompt file is
 * read and report_prompts_loaded after the index is built, because the lists come from the store's
 * counts. Both do nothing once a session is past start-up.
 */
#include "session/prompts/prompt_screen.h"

#include <cstdio>
#include <cstring>

#include "platform/host/host_clock.h"
#include "platform/input/bios_keyboard.h"
#include "platform/screen/window.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_context.h"
#include "session/prompts/prompt_store.h"

namespace {

constexpr int ATTR_LOAD_ROW = 0x5F;
constexpr int ATTR_LOAD_TEXT = 0x70;
constexpr int ROW_CLEAR = 11;
constexpr int ROW_LOADING = 12;
constexpr int ROW_LISTS = 13;
constexpr int LAST_ROW = 25;
constexpr int LAST_COLUMN = 79;
constexpr int64_t KEY_WAIT_MS = 30000;
constexpr int KEY_POLL_MS = 50;

bool at_startup() { return term_runopts().activity <= 1; }

// Gives -1 when the first window does not exist; callers test for that before they draw.
int console_id()
{
    int id = console_windows[0];
    return win_find(id) ? id : -1;
}

void clear_row(int id, int row, int attr)
{
    win_set_attr(id, attr);
    win_goto_xy(id, 1, row);
    win_clear_eol(id);
}

// Prints "name," runs, a line feed first when a name would pass column 79.
void list_names(int id, const char* const* names, int count)
{
    for (int i = 0; i < count; ++i) {
        // The extra 1 is the comma. At column 70 an 8-letter name gives 79 and stays; a 9-letter
        // name gives 80 and starts a new row.
        int len = static_cast<int>(std::strlen(names[i])) + 1;
        if (win_where_x(id) + len > LAST_COLUMN) win_puts(id, "\n");
        win_printf(id, "%s,", names[i]);
    }
}

// No console keyboard: nobody can read the screen or press its key.
bool without_console() { return bios_keyboard_fd() < 0 && !bios_key_waiting(); }

// A key on the local keyboard, or up to limit_ms of waiting (-1 = no limit);
// no wait at all without a console.
void wait_local_key(int64_t limit_ms)
{
    // Without this test a start-up with no console would wait forever when the limit is -1.
    if (without_console()) return;
    int64_t start = host_monotonic_ms();
    for (;;) {
        bios_keyboard_pump();
        if (bios_key_waiting()) {
            bios_read_key();
            return;
        }
        if (limit_ms >= 0 && host_monotonic_ms() - start >= limit_ms) return;
        host_sleep_ms(KEY_POLL_MS);
    }
}

void list_missing(int id)
{
    const char* names[PROMPT_COUNT];
    int count = 0;
    for (uint16_t n = 0; n < PROMPT_COUNT; ++n)
        if (!prompt_definition_count(n) && !is_blank_prompt(n)) names[count++] = prompt_name(n);
    if (count == 0) return;
    if (without_console()) {
        // The start-up goes on without them (they print nothing); the
        // sysop learns of them on standard error.
        std::fprintf(stderr, "The following internal prompts are missing:\n");
        for (int i = 0; i < count; ++i) std::fprintf(stderr, "%s%s", names[i], i + 1 < count ? "," : "\n");
        return;
    }
    win_set_attr(id, ATTR_LOAD_ROW);
    win_goto_xy(id, 1, ROW_LISTS);
    win_puts(id, "The following internal prompts are missing:\n");
    list_names(id, names, count);
    win_puts(id, "\nPress a key");
    wait_local_key(KEY_WAIT_MS);
}

void list_custom(int id)
{
    // The missing list uses the same rows, so its text must go before the custom names are drawn.
    for (int row = ROW_LISTS; row <= LAST_ROW; ++row) clear_row(id, row, ATTR_LOAD_ROW);
    win_goto_xy(id, 1, ROW_LISTS);
    for (uint32_t i = 0; i < custom_prompt_count(); ++i) {
        const char* name = custom_prompt(i)->name;
        // One name a call still wraps properly, since list_names takes the column from the window
        // and not from a count of its own.
        list_names(id, &name, 1);
    }
    win_puts(id, "\nPress a key");
    wait_local_key(-1);
}

}  // namespace

void show_prompt_loading(const char* file_name)
{
    int id = console_id();
    if (!at_startup() || id < 0) return;
    clear_row(id, ROW_CLEAR, ATTR_LOAD_ROW);
    win_set_attr(id, ATTR_LOAD_TEXT);
    win_goto_xy(id, 1, ROW_LOADING);
    win_printf(id, "Loading %s - ", file_name);
    win_clear_eol(id);
}

void report_prompts_loaded()
{
    if (!at_startup()) return;
    int id = console_id();
    if (id >= 0 && !(term_runopts().flags & OPTF_NO_CHECK)) list_missing(id);
    if (id >= 0 && (term_runopts().flags2 & OPTF2_DISPUSR)) list_custom(id);
    // Comes after both lists, whose key waits let them be read before the screen is cleared. It
    // does not depend on a console window.
    if (term_node() == 0) {
        clear_screen();
        set_session_emulation(term_session(), MODE_EMU_ASCII);
    }
}
