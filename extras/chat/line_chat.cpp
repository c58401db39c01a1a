// The line chat: both sides type into one running text, each line started
// by the side that types; a line wraps at 79 characters, carrying its last
// word along when a blank lies in its second half.
#include <cstring>

#include "extras/chat/chat_internal.h"
#include "layouts/config.h"
#include "platform/screen/window.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_context.h"
#include "store/records/runstate.h"

namespace {

constexpr int LINE_CHARS = 79;
// The wrap looks for a blank from here up to the end of the line.
constexpr int WRAP_FROM = 39;
constexpr int SIDE_NONE = -1;
constexpr int SIDE_CALLER = 0;
constexpr int SIDE_SYSOP = 1;
// A word ends at one of these (the apostrophe does not end one here).
constexpr const char DELIMITERS[] = " ,.!;?";

struct LINECHAT {
    char line[LINE_CHARS + 1];
    int length;
    int side;  // the side that typed last
    PENDINGTEXT pending;
    const CHATABBREV* list;
};

void new_line(LINECHAT& c)
{
    out_printf("\n");
    c.length = 0;
    c.line[0] = '\0';
}

// The full line moves on: its last word comes along to the next line.
void wrap(LINECHAT& c)
{
    int blank = -1;
    for (int p = LINE_CHARS - 1; p >= WRAP_FROM; --p) {
        if (c.line[p] == ' ') {
            blank = p;
            break;
        }
    }
    if (blank < 0 || blank + 1 > LINE_CHARS - 1) {
        new_line(c);
        return;
    }
    char word[LINE_CHARS + 1];
    int n = c.length - blank - 1;
    std::memcpy(word, c.line + blank + 1, static_cast<size_t>(n));
    word[n] = '\0';
    for (int i = 0; i < n; ++i) out_printf("\b \b");
    out_printf("\n");
    out_printf("%s", word);
    std::memcpy(c.line, word, static_cast<size_t>(n) + 1);
    c.length = n;
}

bool try_expand(LINECHAT& c, int terminator)
{
    int start = c.length;
    while (start > 0 && c.line[start - 1] != ' ') --start;
    return expand_chat_abbrev(c.line + start, c.length - start, c.pending, c.list, terminator, c.side == SIDE_SYSOP) !=
           0;
}

void type_key(LINECHAT& c, int k, bool from_pending)
{
    if (c.length >= LINE_CHARS) wrap(c);
    if (k == CHAT_KEY_BACKSPACE) {
        if (c.length > 0) {
            out_printf("\b \b");
            c.line[--c.length] = '\0';
        }
        return;
    }
    if (k == CHAT_KEY_ENTER) {
        if (from_pending || !try_expand(c, CHAT_KEY_ENTER)) new_line(c);
        return;
    }
    if (!from_pending && std::strchr(DELIMITERS, k) != nullptr && try_expand(c, k)) return;
    out_char(static_cast<uint8_t>(k));
    c.line[c.length++] = static_cast<char>(k);
    c.line[c.length] = '\0';
}

// The side of a key: a new line when the other side typed last, and the
// side's colour on the local screen (the caller's screen keeps its own).
void take_side(LINECHAT& c, int side)
{
    if (c.side != side) new_line(c);
    c.side = side;
    int colour = side == SIDE_SYSOP ? COLOR_SYSOP_CHAT : COLOR_USER_CHAT;
    win_set_attr(term_window_id(), run_state().config.colors[colour]);
}

}  // namespace

void chat_line_mode(const CHATABBREV* list)
{
    LINECHAT c{};
    c.side = SIDE_NONE;
    c.list = list;
    out_printf("\n");
    while (!chat_over()) {
        bool from_pending = pending_active(c.pending);
        int key;
        if (from_pending) {
            key = take_pending(c.pending);
            if (c.side == SIDE_SYSOP) key |= KEY_LOCAL;
            // Its last character is handled as a key freshly typed.
            from_pending = pending_active(c.pending);
        } else {
            give_back_chat_time_so_far();
            key = get_key(0);
            if (key == KEY_CALL_ENDED || chat_over()) break;
            c.pending.chained = 0;
        }
        int k = key & ~KEY_LOCAL;
        // A wait ended without a key (a redisplay, the chat key).
        if (k == 0) continue;
        take_side(c, (key & KEY_LOCAL) ? SIDE_SYSOP : SIDE_CALLER);
        if ((key & KEY_LOCAL) && k == CHAT_KEY_ESC) {
            RUNOPTS& o = run_state().runopts;
            o.activity = o.saved_activity;
            break;
        }
        if (k != CHAT_KEY_BACKSPACE && k != CHAT_KEY_ENTER && (k < 32 || k > 255)) continue;
        type_key(c, k, from_pending);
    }
    drop_pending(c.pending);
}
