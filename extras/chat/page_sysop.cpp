// Paging the sysop (menu command 31): the page screen chatscrn.avt with the
// caller's reason on the console, the page sound, and a message to the
// sysop offered when the sysop is not there or does not answer.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "extras/chat/chat.h"
#include "extras/chat/page_sound.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/screen/render.h"
#include "platform/screen/window.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"
#include "session/dispatch/dispatch.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/message_base.h"
#include "session/stats/status_line.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr int REASON_CHARS = 79;
constexpr int PAGE_BUFFER_ROWS = 25;
constexpr int PAGE_COLUMNS = 80;
constexpr int PAGE_FRAME_ATTR = 0x81;
constexpr int REASON_ROW = 25;
// A page screen is a screenful of text and codes; a larger file is not
// taken as one.
constexpr long PAGE_SCREEN_MAX_BYTES = 256 * 1024;
constexpr int OPTIONS_SIZE = 96;

// The page window's id; -1 while it is closed.
int page_window = -1;

WINDOW* open_page_window()
{
    if (page_window < 0 || win_find(page_window) == nullptr) {
        int id = win_open(0, 0, PAGE_COLUMNS, screen_rows(), PAGE_BUFFER_ROWS, PAGE_FRAME_ATTR, PAGE_COLUMNS);
        if (id < 0) return nullptr;
        page_window = id;
    }
    win_raise(page_window);
    return win_find(page_window);
}

// The caller's reason goes on the page screen as text: control bytes
// (display codes, the window's escape and Avatar leads) become blanks.
void show_reason(WINDOW* w, const char* reason)
{
    char text[REASON_CHARS + 1];
    size_t n = 0;
    for (; reason[n] != '\0' && n < REASON_CHARS; ++n) {
        unsigned char c = static_cast<unsigned char>(reason[n]);
        text[n] = c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
    }
    text[n] = '\0';
    win_goto_xy(w->id, 1, REASON_ROW);
    win_put_text(w, reinterpret_cast<const uint8_t*>(text), n, PAGE_COLUMNS);
    win_paint_window(w);
}

// The page screen with the reason; nothing when chatscrn.avt is missing or
// cannot be read.
void show_page_screen()
{
    char path[DOS_PATH_SIZE];
    if (make_path(path, "chatscrn.avt", DIR_SCREENS) != 0) return;
    FILE* f = shared_open(path, "rb");
    if (f == nullptr) return;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::rewind(f);
    uint8_t* bytes = nullptr;
    if (size >= 0 && size <= PAGE_SCREEN_MAX_BYTES) bytes = static_cast<uint8_t*>(std::malloc(size_t(size) + 1));
    if (bytes == nullptr) {
        std::fclose(f);
        return;
    }
    char reason[REASON_CHARS + 1] = {};
    print_prompt(PROMPT_CHAT_REASON);
    input_line(reason, REASON_CHARS);
    size_t got = std::fread(bytes, 1, size_t(size), f);
    std::fclose(f);
    WINDOW* w = open_page_window();
    if (w) {
        win_hold_repaint(w);
        for (size_t i = 0; i < got; ++i) win_put_char(w, bytes[i]);
        win_release_repaint(w);
        show_reason(w, reason);
        render_screen();
    }
    std::free(bytes);
}

// A console key waiting answers the page; a caller's key does not.
bool sysop_answered()
{
    if (!page_key_waiting()) return false;
    uint16_t key = get_key(1);
    return key != KEY_CALL_ENDED && (key & KEY_LOCAL) != 0;
}

int offer_page_message(const char* data)
{
    const char* p = std::strstr(data, "/P");
    if (p == nullptr) return 0;
    if (prompt_yes_no(PROMPT_SEND_FEEDBACK, 1) != 1) return 0;
    int area = 0;
    // "/P", one separator, then the area.
    if (p[2] != '\0' && std::sscanf(p + 3, "%d", &area) != 1) area = 0;
    char sysop[sizeof run_state().config.sysop_name];
    get_text_field(sysop, sizeof sysop, run_state().config.sysop_name);
    char options[OPTIONS_SIZE];
    std::snprintf(options, sizeof options, "/A%d/T\"%s\"", area, sysop);
    return message_base().post_message(options, -1);
}

}  // namespace

int close_page_window()
{
    if (page_window < 0) return 0;
    if (win_find(page_window)) win_close(page_window);
    page_window = -1;
    return 1;
}

void page_sysop(const char* data)
{
    SESSION& s = run_state().session;
    if (s.page_limit >= 0 && s.pages >= s.page_limit) {
        print_prompt(PROMPT_TOO_MANY_CHAT_ATTEMPTS);
        return;
    }
    if (is_sysop_available() == 0 && std::strstr(data, "/I") == nullptr) {
        print_prompt(PROMPT_SYSOP_UNAVAILABLE);
        offer_page_message(data);
        return;
    }
    ++s.pages;
    s.mode |= MODE_PAGED_SYSOP;
    show_page_screen();
    print_prompt(PROMPT_PAGING_SYSOP);
    flush_caller_output();
    play_page_sound();
    out_printf("\n\n");
    if (!sysop_answered()) {
        print_prompt(PROMPT_DIDN_T_ANSWER_PAGE);
        offer_page_message(data);
    }
    draw_status_line();
}

int page_sysop_command(MENUCMD* command)
{
    page_sysop(command->data);
    return FEATURE_DONE;
}
