/*
 * Turns a queue of terminal bytes into key and mouse events. keydec_push appends bytes and stamps
 * their arrival; keydec_next hands the head of the queue to parse_one, which picks the plain, CSI,
 * SS3 or Alt reading and returns a PARSE saying how many bytes to consume and whether they made an
 * event. The parsers only read the queue, and consume then removes what they used. Zero bytes used
 * means wait, which is allowed only until the time-out has passed; after that a parser must settle
 * on a key or a drop.
 */
#include "platform/input/key_decoder.h"

#include <cstring>

#include "platform/input/bios_keys.h"
#include "platform/input/cp437_input.h"

namespace {

constexpr uint8_t ESC = 0x1B;

// What one look at the head of the queue found.
struct PARSE {
    int used;        // bytes consumed; 0 = incomplete, wait for more
    bool has_event;  // false: the bytes carried nothing (dropped)
    KEYEVENT ev;
};

PARSE need_more() { return PARSE{0, false, {}}; }

PARSE drop(int n) { return PARSE{n, false, {}}; }

PARSE key(int n, uint16_t code)
{
    PARSE p{n, true, {}};
    p.ev.kind = KEYEV_KEY;
    p.ev.key = code;
    return p;
}

PARSE mouse(int n, const MOUSEREPORT& m)
{
    PARSE p{n, true, {}};
    p.ev.kind = KEYEV_MOUSE;
    p.ev.mouse = m;
    return p;
}

// The action of an xterm button code: its wheel and motion bits first,
// else a release or a press as the report's own form tells.
uint8_t report_action(int code, bool released)
{
    // The wheel test comes first because bit 0 then gives the direction: 64 is up, 65 is down. A
    // code of 35 has the motion bit with button 3, so it is motion with no button.
    if (code & 64) return (code & 1) ? MOUSE_WHEEL_DOWN : MOUSE_WHEEL_UP;
    if (code & 32) return MOUSE_MOTION;
    return released ? MOUSE_RELEASE : MOUSE_PRESS;
}

// ---- modifiers and key tables ---------------------------------------------

// xterm modifier parameter: 1 + (shift 1, alt 2, ctrl 4, meta 8).
struct MODS {
    bool shift, alt, ctrl;
};

MODS decode_mods(int param)
{
    // Example: parameter 5 gives m = 4, which is Ctrl alone. 0 and 1 both mean no modifier. The
    // mask 10 joins bits 2 and 8, so Meta counts as Alt.
    int m = param > 1 ? param - 1 : 0;
    return MODS{(m & 1) != 0, (m & 10) != 0, (m & 4) != 0};
}

// The order here is the index order of the three tables below, so a new key needs an entry at the
// same place in each.
enum CURSORKEY { CK_UP, CK_DOWN, CK_RIGHT, CK_LEFT, CK_HOME, CK_END, CK_PGUP, CK_PGDN, CK_INS, CK_DEL, CK_COUNT };

constexpr uint8_t CURSOR_PLAIN[CK_COUNT] = {0x48, 0x50, 0x4D, 0x4B, 0x47, 0x4F, 0x49, 0x51, 0x52, 0x53};
constexpr uint8_t CURSOR_CTRL[CK_COUNT] = {0x8D, 0x91, 0x74, 0x73, 0x77, 0x75, 0x84, 0x76, 0x92, 0x93};
constexpr uint8_t CURSOR_ALT[CK_COUNT] = {0x98, 0xA0, 0x9D, 0x9B, 0x97, 0x9F, 0x99, 0xA1, 0xA2, 0xA3};

// The BIOS ranks Alt above Ctrl above Shift when several are held.
uint16_t cursor_key(CURSORKEY k, int mod_param)
{
    MODS m = decode_mods(mod_param);
    if (m.alt) return bios_extended(CURSOR_ALT[k]);
    if (m.ctrl) return bios_extended(CURSOR_CTRL[k]);
    return bios_extended(CURSOR_PLAIN[k]);
}

uint16_t function_key(int n, int mod_param)
{
    MODS m = decode_mods(mod_param);
    if (m.alt) return bios_key_alt_f(n);
    if (m.ctrl) return bios_key_ctrl_f(n);
    if (m.shift) return bios_key_shift_f(n);
    return bios_key_f(n);
}

// Letter keys of an ESC [ or ESC O sequence: cursor keys and F1-F4.
PARSE letter_key(int used, uint8_t final, int mod_param)
{
    switch (final) {
    case 'A': return key(used, cursor_key(CK_UP, mod_param));
    case 'B': return key(used, cursor_key(CK_DOWN, mod_param));
    case 'C': return key(used, cursor_key(CK_RIGHT, mod_param));
    case 'D': return key(used, cursor_key(CK_LEFT, mod_param));
    case 'H': return key(used, cursor_key(CK_HOME, mod_param));
    case 'F': return key(used, cursor_key(CK_END, mod_param));
    case 'P': return key(used, function_key(1, mod_param));
    case 'Q': return key(used, function_key(2, mod_param));
    case 'R': return key(used, function_key(3, mod_param));
    case 'S': return key(used, function_key(4, mod_param));
    default: return drop(used);
    }
}

// ESC [ n ~ : editing keys and function keys (xterm numbering, with the
// rxvt numbers for shifted F3-F10).
PARSE tilde_key(int used, int n, int mod_param)
{
    switch (n) {
    case 1:
    case 7: return key(used, cursor_key(CK_HOME, mod_param));
    case 2: return key(used, cursor_key(CK_INS, mod_param));
    case 3: return key(used, cursor_key(CK_DEL, mod_param));
    case 4:
    case 8: return key(used, cursor_key(CK_END, mod_param));
    case 5: return key(used, cursor_key(CK_PGUP, mod_param));
    case 6: return key(used, cursor_key(CK_PGDN, mod_param));
    default: break;
    }
    // The numbering skips 16 and 22, hence the three offsets: 15 is F5, 17 is F6, 21 is F10 and 23
    // is F11.
    if (n >= 11 && n <= 15) return key(used, function_key(n - 10, mod_param));
    if (n >= 17 && n <= 21) return key(used, function_key(n - 11, mod_param));
    if (n == 23 || n == 24) return key(used, function_key(n - 12, mod_param));
    static constexpr int RXVT_SHIFT[][2] = {{25, 3}, {26, 4}, {28, 5}, {29, 6}, {31, 7}, {32, 8}, {33, 9}, {34, 10}};
    for (const auto& r : RXVT_SHIFT)
        if (r[0] == n) return key(used, bios_key_shift_f(r[1]));
    return drop(used);
}

// ---- CSI ------------------------------------------------------------------

constexpr int MAX_PARAMS = 4;
// Digits stop being added once a value reaches this, so the largest that can build up is 9998 * 10
// + 9 = 99989 and the int cannot overflow.
constexpr int PARAM_CAP = 9999;

struct CSI {
    uint8_t prefix;  // '<', '?', '>', '=' or 0
    int params[MAX_PARAMS];
    int count;
    uint8_t final;
    int length;  // bytes including ESC [ and the final byte
};

// Scans ESC [ ... final. 1 complete, 0 incomplete, -1 broken (length = bytes
// to drop).
int scan_csi(const uint8_t* b, int n, CSI* c)
{
    *c = CSI{};
    int i = 2;
    if (i < n && b[i] >= '<' && b[i] <= '?') {
        c->prefix = b[i];
        i++;
    }
    int current = -1;  // index of the parameter being read
    for (; i < n; i++) {
        uint8_t x = b[i];
        // This test comes before the byte is looked at, so a final byte at index 32 or later does
        // not rescue the sequence. The first 32 bytes are dropped and the rest is decoded afresh.
        if (i >= KEYDEC_MAX_SEQUENCE) {
            c->length = i;
            return -1;
        }
        if (x >= '0' && x <= '9') {
            // With four parameters already stored, current becomes 4 and the bounds check below
            // skips the digits, so extra parameters are read over without being kept.
            if (current < 0) {
                current = c->count;
                if (c->count < MAX_PARAMS) c->params[c->count++] = 0;
            }
            if (current < MAX_PARAMS && c->params[current] < PARAM_CAP)
                c->params[current] = c->params[current] * 10 + (x - '0');
            continue;
        }
        if (x == ';' || x == ':') {
            // Only a separator with no digits before it adds a zero here: ;5 gives 0 and 5, while
            // 1;5 gives 1 and 5.
            if (current < 0 && c->count < MAX_PARAMS) c->params[c->count++] = 0;  // an empty parameter
            current = -1;
            continue;
        }
        if (x >= 0x20 && x <= 0x2F) continue;  // intermediate bytes: ignored
        if (x >= 0x40 && x <= 0x7E) {
            c->final = x;
            c->length = i + 1;
            return 1;
        }
        // The breaking byte is left out of the length, so it is decoded next by itself; an ESC
        // there can start a new sequence.
        c->length = i;  // a control byte breaks it off
        return -1;
    }
    return 0;
}

int param(const CSI& c, int index, int fallback)
{
    return index < c.count && c.params[index] > 0 ? c.params[index] : fallback;
}

// The coordinates are 1-based on the wire. ESC [ < 20 ; 10 ; 5 M is a left press with Shift and
// Ctrl (4 + 16) at column 9, row 4, and a final m would make it a release.
PARSE sgr_mouse(const CSI& c)
{
    if (c.count < 3) return drop(c.length);
    int b = c.params[0];
    MOUSEREPORT m{};
    m.column = int16_t(param(c, 1, 1) - 1);
    m.row = int16_t(param(c, 2, 1) - 1);
    m.mods = uint8_t(((b & 4) ? MOUSEMOD_SHIFT : 0) | ((b & 8) ? MOUSEMOD_ALT : 0) | ((b & 16) ? MOUSEMOD_CTRL : 0));
    m.button = uint8_t(b & 3);
    m.action = report_action(b, c.final == 'm');
    return mouse(c.length, m);
}

// X10 report: ESC [ M then button, column, row, each + 32.
PARSE x10_mouse(const uint8_t* b, int n, bool expired)
{
    if (n < 6) return expired ? drop(n) : need_more();
    int cb = b[3] - 32;
    MOUSEREPORT m{};
    m.column = int16_t(b[4] - 33);
    m.row = int16_t(b[5] - 33);
    m.button = uint8_t(cb & 3);
    // X10 does not name the button let go: value 3 without the wheel or motion bit stands for a
    // release.
    m.action = report_action(cb, m.button == MOUSEBTN_NONE);
    if (m.column < 0 || m.row < 0) return drop(6);
    return mouse(6, m);
}

PARSE parse_csi(const uint8_t* b, int n, bool expired)
{
    if (n == 2) return expired ? key(2, bios_alt_key('[')) : need_more();
    CSI c;
    int r = scan_csi(b, n, &c);
    if (r == 0) return expired ? drop(n) : need_more();
    if (r < 0) return drop(c.length);
    if (c.prefix == '<') return (c.final == 'M' || c.final == 'm') ? sgr_mouse(c) : drop(c.length);
    if (c.prefix != 0) return drop(c.length);
    // A length of 3 means M directly followed the bracket, and the three data bytes of an X10
    // report lie beyond what scan_csi measured.
    if (c.final == 'M' && c.count == 0 && c.length == 3) return x10_mouse(b, n, expired);
    if (c.final == '[' && c.length == 3) {  // Linux console F1-F5
        if (n < 4) return expired ? drop(n) : need_more();
        if (b[3] >= 'A' && b[3] <= 'E') return key(4, bios_key_f(b[3] - 'A' + 1));
        return drop(3);
    }
    if (c.final == 'Z') return key(c.length, BIOS_KEY_SHIFT_TAB);
    if (c.final == '~') return tilde_key(c.length, param(c, 0, 0), param(c, 1, 1));
    // ESC [ 1 ; m X carries the modifier second; some terminals send it alone.
    return letter_key(c.length, c.final, param(c, c.count >= 2 ? 1 : 0, 1));
}

// ---- SS3 (ESC O) ----------------------------------------------------------

uint16_t keypad_key(uint8_t x)
{
    if (x >= 'p' && x <= 'y') return uint16_t('0' + (x - 'p'));
    switch (x) {
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    case 'X': return '=';
    case 'M': return BIOS_KEY_ENTER;
    default: return 0;
    }
}

PARSE parse_ss3(const uint8_t* b, int n, bool expired)
{
    if (n == 2) return expired ? key(2, bios_alt_key('O')) : need_more();
    int i = 2;
    int mod = 0;
    while (i < n && b[i] >= '0' && b[i] <= '9') {
        if (mod < PARAM_CAP) mod = mod * 10 + (b[i] - '0');
        i++;
        if (i >= KEYDEC_MAX_SEQUENCE) return drop(i);
    }
    if (i == n) return expired ? drop(n) : need_more();
    uint8_t x = b[i];
    if (x < 0x20 || x > 0x7E) return key(2, bios_alt_key('O'));  // Alt-O, then something else
    uint16_t k = keypad_key(x);
    if (k != 0) return key(i + 1, k);
    return letter_key(i + 1, x, mod > 0 ? mod : 1);
}

// ---- plain bytes ----------------------------------------------------------

int utf8_length(uint8_t lead)
{
    // C0 and C1 could only start overlong forms, and F5 upward would pass U+10FFFF, so they count
    // as no lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

PARSE parse_utf8(const uint8_t* b, int n, bool expired)
{
    int len = utf8_length(b[0]);
    if (len == 0) return drop(1);
    // The shift keeps the payload bits of the lead: 5, 4 or 3 for lengths 2, 3 and 4. C3 A9 starts
    // as 3, then becomes 3 * 64 + 0x29 = 0xE9.
    uint32_t cp = b[0] & (0x7F >> len);
    for (int i = 1; i < len; i++) {
        if (i >= n) return expired ? drop(i) : need_more();
        // A byte that does not continue the character stays in the queue, so a key typed after a
        // cut-off character is not lost.
        if ((b[i] & 0xC0) != 0x80) return drop(i);
        cp = (cp << 6) | (b[i] & 0x3F);
    }
    int ch = cp437_from_unicode(cp);
    if (ch < 0x80)  // unmapped, or an overlong form of ASCII
        return drop(len);
    return key(len, uint16_t(ch));
}

PARSE parse_plain(const uint8_t* b, int n, bool expired)
{
    uint8_t c = b[0];
    if (c == 0x7F) return key(1, BIOS_KEY_BACKSPACE);  // the Backspace key sends DEL
    if (c == 0x00) return key(1, BIOS_KEY_CTRL_2);
    if (c < 0x80) return key(1, c);
    return parse_utf8(b, n, expired);
}

// Alt with a control key: ESC followed by DEL, CR or TAB.
uint16_t alt_control(uint8_t c)
{
    switch (c) {
    case 0x7F:
    case 0x08: return BIOS_KEY_ALT_BACKSPACE;
    case 0x0D: return BIOS_KEY_ALT_ENTER;
    case 0x09: return BIOS_KEY_ALT_TAB;
    default: return 0;
    }
}

PARSE parse_one(const uint8_t* b, int n, bool expired)
{
    if (b[0] != ESC) return parse_plain(b, n, expired);
    if (n == 1) return expired ? key(1, BIOS_KEY_ESC) : need_more();
    uint8_t c1 = b[1];
    if (c1 == '[') return parse_csi(b, n, expired);
    if (c1 == 'O') return parse_ss3(b, n, expired);
    if (c1 == ' ') return key(2, ' ');  // Alt-Space gives a blank
    // A second byte of 0x80 or above has no Alt code, so ESC becomes a key and the UTF-8 character
    // after it is decoded whole.
    uint16_t alt = c1 < 0x80 ? bios_alt_key(c1) : 0;
    if (alt == 0) alt = alt_control(c1);
    if (alt != 0) return key(2, alt);
    return key(1, BIOS_KEY_ESC);  // ESC, then the next key on its own
}

bool is_expired(const KEYDECODER* dec, int64_t now_ms) { return now_ms - dec->last_arrival_ms >= dec->esc_timeout_ms; }

void consume(KEYDECODER* dec, int n)
{
    if (n >= dec->count) {
        dec->count = 0;
        return;
    }
    memmove(dec->bytes, dec->bytes + n, size_t(dec->count - n));
    dec->count = int16_t(dec->count - n);
}

}  // namespace

uint16_t bios_alt_key(uint8_t ch)
{
    // The index plus 0x10 is the scan code, and the zero bytes fill the codes between the letter
    // rows. The letter a sits at index 14 and gives 0x1E; z at 28 gives 0x2C.
    static constexpr char LETTERS[] = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";
    if (ch >= 'A' && ch <= 'Z') ch = uint8_t(ch - 'A' + 'a');
    if (ch >= 'a' && ch <= 'z') {
        for (int i = 0; i < int(sizeof LETTERS) - 1; i++)
            if (uint8_t(LETTERS[i]) == ch) return bios_extended(uint8_t(0x10 + i));
    }
    if (ch >= '1' && ch <= '9') return bios_extended(uint8_t(0x78 + (ch - '1')));
    switch (ch) {
    case '0': return bios_extended(0x81);
    case '-': return bios_extended(0x82);
    case '=': return bios_extended(0x83);
    case '[': return bios_extended(0x1A);
    case ']': return bios_extended(0x1B);
    case ';': return bios_extended(0x27);
    case '\'': return bios_extended(0x28);
    case '`': return bios_extended(0x29);
    case '\\': return bios_extended(0x2B);
    case ',': return bios_extended(0x33);
    case '.': return bios_extended(0x34);
    case '/': return bios_extended(0x35);
    default: return 0;
    }
}

void keydec_init(KEYDECODER* dec, int32_t esc_timeout_ms)
{
    *dec = KEYDECODER{};
    dec->esc_timeout_ms = esc_timeout_ms;
}

int keydec_space(const KEYDECODER* dec) { return KEYDEC_QUEUE - dec->count; }

int keydec_push(KEYDECODER* dec, const uint8_t* bytes, int n, int64_t now_ms)
{
    // A full queue or an n of zero or less takes nothing and leaves the arrival time alone.
    int take = n < keydec_space(dec) ? n : keydec_space(dec);
    if (take <= 0) return 0;
    memcpy(dec->bytes + dec->count, bytes, size_t(take));
    dec->count = int16_t(dec->count + take);
    // New bytes restart the time-out for all that is held, so a slowly arriving sequence is not
    // decided early as long as each gap is shorter than the time-out.
    dec->last_arrival_ms = now_ms;
    return take;
}

int keydec_next(KEYDECODER* dec, int64_t now_ms, KEYEVENT* ev)
{
    // Every pass consumes at least one byte or returns, so this ends.
    while (dec->count > 0) {
        PARSE p = parse_one(dec->bytes, dec->count, is_expired(dec, now_ms));
        // The bytes stay queued, and the next call parses them again from the start.
        if (p.used == 0) return 0;
        consume(dec, p.used);
        if (p.has_event) {
            *ev = p.ev;
            return 1;
        }
    }
    return 0;
}

int64_t keydec_deadline(const KEYDECODER* dec)
{
    // This counts for any queued bytes, complete events included, so it is worth waiting on only
    // after keydec_next has returned 0.
    if (dec->count == 0) return -1;
    return dec->last_arrival_ms + dec->esc_timeout_ms;
}
