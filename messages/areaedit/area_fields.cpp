// The field screen of the message area editor.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "layouts/text_field.h"
#include "messages/areaedit/area_editor.h"
#include "messages/areaedit/editor_stop.h"
#include "platform/context/run_records.h"
#include "platform/context/session_link.h"
#include "platform/fields/fields.h"
#include "platform/screen/window.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/remote_keys.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/paging.h"

namespace {

// The screen: each piece is a label, a colon and a field number (-1 the
// area number, -2 the last message number, both shown only).
constexpr const char* LAYOUT =
    "Name:1 Area:-1\nMax Age:2 Max Msgs:3 Ann. Msg:4 Reset/Num:5 Last:-2\nAnon Type     :6Echo Type     :7\n"
    "Public/Private:8Real Names    :9\nDelete Recvd  :10Def. Reply    :11\nAnon 1        :12Anon 2/NL name:13\n"
    "Sponsor Alias :14To Sponsor    :15\nSponsor SACS  :16Post SACS     :17\nAccess SACS   :18Anon SACS     :19\n"
    "Copy SACS     :20Private SACS  :21\nRead Prvt SACS:22View Anon SACS:23\nAttach SACS   :24Crash SACS    :25\n"
    "Invalid SACS  :26Auto Kill Sent:27\nPost Credit   :28Attach Crash  :29\nOrigin Line   :30Origin Node   :31\n"
    "Reply Area    :32Message Path  :33\nStrip Color   :34Strip Hi-Bits :35\nStrip Lo-Bits :36Convert ANSI  :37\n"
    "Group 1       :38Group 2       :39\nGroup 3       :40Group 4       :41\n";

constexpr int COLOR_LABEL = 4;
constexpr int COLOR_VALUE = 5;
// Columns of the values. width_of, the formats in show_area_field and the "CAN'T" text must agree
// on them, or a shorter value would leave parts of a longer one on screen.
constexpr int WIDE = 23;
constexpr int NAME_WIDTH = 30;
constexpr int NUMBER_WIDTH = 5;
// Room for 32767:32767/32767.32767, which is 23 characters, and its terminator.
constexpr int ADDRESS_TEXT = 24;  // the edited text's bytes

// The address as the editor shows and reads it; room for four full numbers.
struct ADDRESSTEXT {
    char text[32];
};
ADDRESSTEXT address_text(const FTNADDR& a)
{
    ADDRESSTEXT t;
    std::snprintf(t.text, sizeof t.text, "%d:%d/%d.%d", a.zone, a.net, a.node, a.point);
    // Negative numbers can make the text longer than the edited size, so it is cut to 23
    // characters before the field editor gets it.
    t.text[ADDRESS_TEXT - 1] = '\0';
    return t;
}

// Selects how edit() changes a field and how show_area_field prints it; a new kind needs a case in
// both.
enum FIELDKIND { TEXT, NUMBER, RESET, CHOICE, ADDRESS, REPLY_AREA, GROUP };

struct AREAFIELD {
    FIELDKIND kind;
    // CHOICE fields leave it 0, because their bits are found through CHOICE_BITS.
    size_t offset;  // TEXT and NUMBER: the member; GROUP: the group's index
    // For a CHOICE it must equal the length of names, since the shown index is taken modulo size.
    int size;       // TEXT: bytes; CHOICE: the number of choices
    unsigned min;   // NUMBER: the range
    const char* const* names;
};

const char* const ANON_NAMES[] = {"None",       "Anon 1 Only",   "Anon 1&2 Only",
                                  "Chgd Alias", "Forced Anon 1", "Forced new alias"};
const char* const ECHO_NAMES[] = {"None", "Echo Mail", "Net Mail", "Non-Fido Echo"};
const char* const PRIVACY_NAMES[] = {"Public and Private", "Public Only", "Private Only", "To All"};
const char* const YES_NO[] = {"No", "Yes"};
const char* const REPLY_NAMES[] = {"Sender", "All"};
const char* const ASK_NAMES[] = {"No", "Yes", "Ask"};
const char* const COLOR_NAMES[] = {"No", "Yes", "Convert"};

#define AT(member) offsetof(MSGAREA, member)
// Index n - 1 holds field n.
const AREAFIELD FIELDS[AREA_FIELD_COUNT] = {
    {TEXT, AT(name), 31, 0, nullptr},
    {NUMBER, AT(max_age), 0, 0, nullptr},
    {NUMBER, AT(max_msgs), 0, 0, nullptr},
    {NUMBER, AT(announce_number), 0, 1, nullptr},
    {RESET, 0, 0, 0, nullptr},
    {CHOICE, 0, 6, 0, ANON_NAMES},
    {CHOICE, 0, 4, 0, ECHO_NAMES},
    {CHOICE, 0, 4, 0, PRIVACY_NAMES},
    {CHOICE, 0, 2, 0, YES_NO},
    {NUMBER, AT(delete_received), 0, 0, nullptr},
    {CHOICE, 0, 2, 0, REPLY_NAMES},
    {TEXT, AT(anon1_name), 36, 0, nullptr},
    {TEXT, AT(anon2_name), 36, 0, nullptr},
    {TEXT, AT(sponsor_alias), 36, 0, nullptr},
    {TEXT, AT(to_sponsor), 36, 0, nullptr},
    {TEXT, AT(sponsor_sacs), 52, 0, nullptr},
    {TEXT, AT(post_sacs), 52, 0, nullptr},
    {TEXT, AT(access_sacs), 77, 0, nullptr},
    {TEXT, AT(anon_sacs), 52, 0, nullptr},
    {TEXT, AT(copy_sacs), 52, 0, nullptr},
    {TEXT, AT(private_sacs), 52, 0, nullptr},
    {TEXT, AT(read_private_sacs), 52, 0, nullptr},
    {TEXT, AT(view_anon_sacs), 52, 0, nullptr},
    {TEXT, AT(attach_sacs), 52, 0, nullptr},
    {TEXT, AT(crash_sacs), 52, 0, nullptr},
    {TEXT, AT(invalid_sacs), 52, 0, nullptr},
    {CHOICE, 0, 3, 0, ASK_NAMES},
    {NUMBER, AT(post_credit), 0, 0, nullptr},
    {CHOICE, 0, 2, 0, YES_NO},
    {TEXT, AT(origin_line), 52, 0, nullptr},
    {ADDRESS, 0, 0, 0, nullptr},
    {REPLY_AREA, 0, 0, 0, nullptr},
    {TEXT, AT(msg_path), 64, 0, nullptr},
    {CHOICE, 0, 3, 0, COLOR_NAMES},
    {CHOICE, 0, 2, 0, YES_NO},
    {CHOICE, 0, 2, 0, YES_NO},
    {CHOICE, 0, 2, 0, YES_NO},
    {GROUP, 0, 0, 0, nullptr},
    {GROUP, 1, 0, 0, nullptr},
    {GROUP, 2, 0, 0, nullptr},
    {GROUP, 3, 0, 0, nullptr},
};
#undef AT

// n must be 1..41; nothing is checked here.
const AREAFIELD& field_of(int n) { return FIELDS[n - 1]; }

char* text_at(MSGAREA* r, const AREAFIELD& f) { return reinterpret_cast<char*>(r) + f.offset; }
// Only for NUMBER fields: the member is accessed as a uint16_t, so one of another width needs its
// own kind.
uint16_t* number_at(MSGAREA* r, const AREAFIELD& f)
{
    return reinterpret_cast<uint16_t*>(reinterpret_cast<char*>(r) + f.offset);
}

// Where each choice lives: its bits in flags or in text_flags.
struct CHOICEBITS {
    // The field number as in LAYOUT, counted from 1.
    int field;
    bool in_text_flags;
    uint16_t mask;
    // Moves the masked bits down to a choice number, so it must be the position of the mask's
    // lowest bit.
    int shift;
};
constexpr CHOICEBITS CHOICE_BITS[] = {
    {6, false, MSGAREA_ANON_TYPE_MASK, 0},
    {7, false, MSGAREA_ECHO_TYPE_MASK, MSGAREA_ECHO_TYPE_SHIFT},
    {8, false, MSGAREA_PRIVACY_MASK, MSGAREA_PRIVACY_SHIFT},
    {9, false, MSGAREA_REAL_NAMES, 7},
    {11, false, MSGAREA_REPLY_TO_ALL, 9},
    {27, false, MSGAREA_AUTO_KILL_SENT_MASK, MSGAREA_AUTO_KILL_SENT_SHIFT},
    {29, false, MSGAREA_ATTACH_CRASH, 8},
    {34, true, MSGAREA_STRIP_COLOR_MASK, 4},
    {35, true, MSGAREA_STRIP_HIBITS_MASK, 0},
    {36, true, MSGAREA_STRIP_LOBITS, 2},
    {37, true, MSGAREA_CONVERT_ANSI, 3},
};

// Null for a field without choice bits; get_choice then gives 0 and set_choice does nothing.
const CHOICEBITS* bits_of(int n)
{
    for (const CHOICEBITS& c : CHOICE_BITS)
        if (c.field == n) return &c;
    return nullptr;
}

// A yes/no choice reads any of its bits as yes.
unsigned get_choice(const MSGAREA* r, int n)
{
    const CHOICEBITS* c = bits_of(n);
    if (c == nullptr) return 0;
    unsigned v = static_cast<unsigned>(((c->in_text_flags ? r->text_flags : r->flags) & c->mask) >> c->shift);
    // In a yes/no field with a two-bit mask, a stored 2 reads as 1. The next key then sets 0,
    // which clears both bits.
    return field_of(n).size == 2 ? (v != 0) : v;
}

void set_choice(MSGAREA* r, int n, unsigned v)
{
    const CHOICEBITS* c = bits_of(n);
    if (c == nullptr) return;
    uint16_t word = c->in_text_flags ? r->text_flags : r->flags;
    // The new value is shifted into place and masked, so it cannot spill into neighbouring bits.
    // For field 9 a 1 becomes 0x80; the old bits under the mask are cleared first.
    word = static_cast<uint16_t>((word & ~c->mask) | ((v << c->shift) & c->mask));
    if (c->in_text_flags)
        r->text_flags = static_cast<uint8_t>(word);
    else
        r->flags = word;
}

int width_of(int n) { return n == 1 ? NAME_WIDTH : n >= 2 && n <= 5 ? NUMBER_WIDTH : WIDE; }

// Screen position where a field's value starts, recorded by draw().
struct FIELDPLACE {
    int column, row;
};

// The field screen over the caller's record, which it changes directly: there is no copy to go
// back to. draw() must run before place(), edit() or reprint(), as it fills in places.
class AREASCREEN {
public:
    AREASCREEN(MSGAREA* r, int a, const char* closed_list) : record(r), area(a)
    {
        parse_closed_fields(closed_list, closed, &view_only);
    }

    void draw()
    {
        clear_screen();
        const char* p = LAYOUT;
        std::string label;
        while (*p) {
            // A colon ends a label only when a field number follows it; other characters, such as
            // the digit in "Anon 1", are collected into the label.
            if (*p == ':' && (std::isdigit(static_cast<unsigned char>(p[1])) ||
                              (p[1] == '-' && std::isdigit(static_cast<unsigned char>(p[2]))))) {
                char* end = nullptr;
                long n = std::strtol(p + 1, &end, 10);
                session_link().set_color(COLOR_LABEL);
                out_printf("%s:", label.c_str());
                label.clear();
                session_link().set_color(COLOR_VALUE);
                if (n >= 1 && n <= AREA_FIELD_COUNT) {
                    // The cursor is read after the label and before the value, so place() returns
                    // to the value's first column.
                    places[n] = {win_where_x(console_windows[0]), win_where_y(console_windows[0])};
                    print_value(static_cast<int>(n));
                } else {
                    show_number(static_cast<int>(n));
                }
                out_printf(" ");
                // Continues behind the number, so its digits do not become part of the next label.
                p = end;
                continue;
            }
            if (*p == '\n') {
                session_link().set_color(COLOR_LABEL);
                // Ends the screen line and prints any label text left without a field number.
                out_printf("%s\n", label.c_str());
                label.clear();
            } else {
                label += *p;
            }
            ++p;
        }
    }

    void print_value(int n)
    {
        if (closed[n]) {
            // The word is five characters long and so fills a number field without padding; fields
            // from 6 on are padded to their 23 columns.
            out_printf(n >= 6 ? "%-23s" : "%s", "CAN'T");
            return;
        }
        show_area_field(record, n);
    }

    void show_number(int n)
    {
        if (n == -1)
            out_printf("%-5d", area);
        else
            show_area_field(record, n);
    }

    // Entry 0 of closed belongs to no field, so the test starts at 1.
    bool any_open() const
    {
        for (int n = 1; n <= AREA_FIELD_COUNT; ++n)
            if (!closed[n]) return true;
        return false;
    }

    // Steps on in the key's direction until an open field is found, and stays at from if there is
    // none on the way.
    int move(int from, uint16_t key) const
    {
        int n = from;
        // The count is needed because a path may never come back to from: Down from 6 goes 7, 9
        // and so on to 41, then 2 and 7 again, without meeting 6.
        for (int tries = 0; tries < AREA_FIELD_COUNT; ++tries) {
            n = step(n, key);
            if (!closed[n] || n == from) return n;
        }
        return from;
    }

    // The next field for one key press, whether closed or not; move() skips the closed ones.
    static int step(int n, uint16_t key)
    {
        switch (key) {
        case KEY_UP:
            // Wraps to the left field of the last row.
            if (n == 1) return 40;
            if (n <= 7) return 1;
            return n - 2;
        case KEY_DOWN:
            if (n == 1) return 2;
            if (n <= 6) return 7;
            // Two fields stand on a row, so down means two further, wrapping past 41: 39 goes to
            // 41, 40 to 1 and 41 to 2.
            return (n + 2 - 1) % AREA_FIELD_COUNT + 1;
        case KEY_LEFT: return n == 1 ? AREA_FIELD_COUNT : n - 1;
        case KEY_RIGHT: return n == AREA_FIELD_COUNT ? 1 : n + 1;
        default: return n;
        }
    }

    void place(int n) { goto_xy(static_cast<unsigned>(places[n].column), static_cast<unsigned>(places[n].row)); }

    // Edits field n with the key already pushed back; false for the reset.
    bool edit(int n)
    {
        const AREAFIELD& f = field_of(n);
        place(n);
        switch (f.kind) {
        case TEXT: edit_field(nullptr, -f.size, text_at(record, f), places[n].column + width_of(n)); break;
        case NUMBER: edit_uint(number_at(record, f), f.min, 65535); break;
        // The key that chose the reset is taken out of the input, or the reopened screen would
        // read it as its first key. The counts are left to the caller.
        case RESET: get_key(0); return false;
        case CHOICE:
            // Any key that reaches a choice field moves it on by one, and the last choice is
            // followed by the first. The key has to be consumed here because no field editor reads
            // it.
            get_key(0);
            set_choice(record, n, (get_choice(record, n) + 1) % static_cast<unsigned>(f.size));
            break;
        case ADDRESS: {
            ADDRESSTEXT t = address_text(record->origin_addr);
            char* text = t.text;
            edit_field(nullptr, -ADDRESS_TEXT, text, places[n].column + WIDE);
            // Three numbers are enough: "1:2/3" is accepted and, as pt starts at 0, stored with
            // point 0.
            int z = 0, nt = 0, nd = 0, pt = 0;
            // A text that does not read back as an address leaves the old one.
            if (std::sscanf(text, "%d:%d/%d.%d", &z, &nt, &nd, &pt) >= 3) {
                record->origin_addr = {static_cast<int16_t>(z), static_cast<int16_t>(nt), static_cast<int16_t>(nd),
                                       static_cast<int16_t>(pt)};
            }
            break;
        }
        case REPLY_AREA: edit_int(&record->reply_area, 0, 999); break;
        case GROUP: {
            uint8_t* g = record->groups;
            // Must be worked out before the edit. From 0 0 0 0, setting group 1 to 7 gives 7 7 7
            // 7; from 0 0 0 5 it changes group 1 alone.
            bool all_equal = g[0] == g[1] && g[1] == g[2] && g[2] == g[3];
            // For a GROUP field, offset is the index 0..3 and not a byte position.
            edit_uint(&g[f.offset], 0, 255);
            if (f.offset == 0 && all_equal) g[1] = g[2] = g[3] = g[0];
            break;
        }
        }
        return true;
    }

    void reprint(int n)
    {
        place(n);
        session_link().set_color(COLOR_VALUE);
        print_value(n);
        // Editing group 1 may have copied its value to the other three, so their fields are
        // printed again as well.
        if (field_of(n).kind == GROUP && n == 38)
            for (int k = 39; k <= 41; ++k) {
                place(k);
                print_value(k);
            }
    }

    // Belongs to the caller and must outlive the screen.
    MSGAREA* record;
    int area;
    // Indexed by field number, as places is; entry 0 is unused in both.
    bool closed[AREA_FIELD_COUNT + 1] = {};
    bool view_only = false;
    FIELDPLACE places[AREA_FIELD_COUNT + 1] = {};
};

}  // namespace

void parse_closed_fields(const char* list, bool* closed, bool* view_only)
{
    // Both results are set before anything can return, so a null list means that all the fields
    // are open.
    for (int i = 0; i <= AREA_FIELD_COUNT; ++i) closed[i] = false;
    *view_only = false;
    if (list == nullptr) return;
    // V closes no single field; edit_area_fields draws the screen and returns without waiting for
    // a key.
    if (*list == 'V' || *list == 'v') {
        *view_only = true;
        return;
    }
    const char* p = list;
    while (*p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) {
            // A blank, slash or any other non-digit but '-' ends a term; a
            // slash starts the next option of the command data.
            if (*p == '/') break;
            ++p;
            continue;
        }
        char* end = nullptr;
        long a = std::strtol(p, &end, 10);
        p = end;
        long b = a;
        bool range = false;
        // A '-' makes a range only when a digit follows directly; "3-" closes field 3 alone.
        if (*p == '-' && std::isdigit(static_cast<unsigned char>(p[1]))) {
            b = std::strtol(p + 1, &end, 10);
            p = end;
            range = true;
        }
        if (!range) {
            if (a >= 1 && a <= AREA_FIELD_COUNT) closed[a] = true;
            continue;
        }
        // Ends past the fields close no more than the fields up to there,
        // and a huge number in the menu data costs no time.
        a = a > AREA_FIELD_COUNT + 1 ? AREA_FIELD_COUNT + 1 : a;
        // The limit is 42 and not 41 because the end itself stays open: "40-42" and "40-1000" both
        // close 40 and 41, while "9-7" closes 9 and 8 and "5-5" closes nothing.
        b = b > AREA_FIELD_COUNT + 1 ? AREA_FIELD_COUNT + 1 : b;
        // n closes n and every field from n towards m, not m itself.
        for (long k = a; k != b; k += a < b ? 1 : -1)
            if (k >= 1 && k <= AREA_FIELD_COUNT) closed[k] = true;
    }
}

void show_area_field(const MSGAREA* r, int n)
{
    // The const is dropped only because text_at and number_at take a plain pointer; the record is
    // just read here.
    MSGAREA& rec = const_cast<MSGAREA&>(*r);
    if (n == -2) {
        out_printf("%-5u", rec.last_number);
        return;
    }
    if (n < 1 || n > AREA_FIELD_COUNT) return;
    const AREAFIELD& f = field_of(n);
    switch (f.kind) {
    case TEXT: {
        // Must hold the longest TEXT field, the 77 bytes of access_sacs.
        char text[80];
        get_text_field(text, sizeof text, text_at(&rec, f), static_cast<size_t>(f.size));
        // The name is shown in full, as its 31 bytes hold at most 30 characters; other texts are
        // cut to their 23 columns on screen but not in the record.
        out_printf(n == 1 ? "%-30s" : "%-23.23s", text);
        break;
    }
    case NUMBER: out_printf(n <= 5 ? "%-5u" : "%-23u", *number_at(&rec, f)); break;
    // The Reset/Num field has no value of its own and shows the message count.
    case RESET: out_printf("%-5u", rec.msg_count); break;
    // The modulo keeps the index inside names for bit patterns beyond the last choice: a 7 in
    // field 6, with six choices, shows as choice 1, and edit() goes on from there to 2.
    case CHOICE: out_printf("%-23s", f.names[get_choice(r, n) % static_cast<unsigned>(f.size)]); break;
    case ADDRESS: {
        out_printf("%-23s", address_text(rec.origin_addr).text);
        break;
    }
    case REPLY_AREA: out_printf("%-23d", rec.reply_area); break;
    case GROUP: out_printf("%-23u", rec.groups[f.offset]); break;
    }
}

// Edits go straight into record, so both Esc and a forced stop leave the changes made so far in
// it, and both return 0.
int edit_area_fields(MSGAREA* record, int area, const char* closed_list)
{
    AREASCREEN s(record, area, closed_list);
    s.draw();
    // With nothing to edit, the drawn screen is left standing; it is not cleared as it is on the
    // other way out below.
    if (s.view_only || !s.any_open()) return 0;
    int n = 1;
    // any_open() has been checked and Right visits the fields one by one, so this is sure to find
    // an open one.
    if (s.closed[n]) n = s.move(n, KEY_RIGHT);
    int result = 0;
    for (;;) {
        if (editor_must_stop()) return 0;
        if (run_options().flags & OPTF_REDRAW_INPUT) {
            // The flag is cleared before the redraw, so one request draws the screen once.
            run_options().flags &= static_cast<uint16_t>(~OPTF_REDRAW_INPUT);
            s.draw();
        }
        s.place(n);
        toggle_field_highlight(width_of(n));
        uint16_t key = wait_key();
        s.place(n);
        // The second toggle from the same place takes the highlight off again before the field is
        // left or edited.
        toggle_field_highlight(width_of(n));
        if (editor_must_stop()) return 0;
        if (key == KEY_ESC) break;
        if (key == KEY_UP || key == KEY_DOWN || key == KEY_LEFT || key == KEY_RIGHT) {
            n = s.move(n, key);
            continue;
        }
        // The key that starts an edit is also its first input, so it goes back for edit() to read.
        unget_key(key);
        if (!s.edit(n)) {
            // -1 asks the caller to do the reset and open the screen again.
            result = -1;
            break;
        }
        // Runs after each edit, whichever field it was, so the name ends in a NUL before it is
        // printed again.
        force_text_terminator(record->name);
        s.reprint(n);
    }
    clear_screen();
    return result;
}
