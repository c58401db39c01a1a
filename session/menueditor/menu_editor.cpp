/*
 * Lets the sysop list, create, copy, rename, delete, exchange and edit menus on a full-screen
 * display. edit_menus picks an index entry through MENULIST, loads its commands as a linked list
 * and passes that to edit_command_list, which opens the field form for single commands. Command
 * changes stay in memory until the save question is answered; then the commands are written before
 * the index entry. The index is read again after a change so that the list matches the file.
 * Output flags, page length and activity are shared with the rest of the node, so they are saved
 * on entry and put back on exit.
 */
#include "session/menueditor/menu_editor.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "layouts/command_numbers.h"
#include "platform/context/run_records.h"
#include "platform/context/session_link.h"
#include "platform/fields/fields.h"
#include "platform/fileio/activity.h"
#include "platform/host/host_shutdown.h"
#include "platform/input/bios_keys.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/remote_keys.h"
#include "platform/terminal/terminal.h"
#include "session/dispatch/dispatch.h"
#include "session/prompts/prompt_input.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"

namespace {

constexpr int COLOR_LABEL = 4;
constexpr int COLOR_VALUE = 5;
// One less than the 20-column cell, so a blank separates neighbouring names.
constexpr int NAME_WIDTH = 19;
constexpr int PATH_INPUT = 80;
constexpr int FORM_FIELDS = 5;
// The labels of draw_form are ten characters wide, so the values start at column 11.
constexpr int FORM_COLUMN = 11;
constexpr int FORM_WIDTH = 68;
// Matches a row of draw_commands: 7 + 1 + 5 + 1 + 24 = 38 characters.
constexpr int COMMAND_WIDTH = 38;
constexpr uint16_t KEY_DELETE_CHAR = 127;
constexpr uint16_t KEY_CTRL_U = 21;
constexpr uint16_t KEY_CTRL_Y = 25;
constexpr uint16_t KEY_ALT_A = bios_extended(0x1E);
constexpr char FS = 0x1C;  // starts a display code

// The call ended, or the node was asked to end: at the waiting-for-call
// screen there is no call, so the request itself closes the editor.
bool call_ended() { return run_session().logged_off != 0 || shutdown_requested() != 0; }
bool redisplay_requested() { return (run_options().flags & OPTF_REDRAW_INPUT) != 0; }
void redisplay_done() { run_options().flags &= static_cast<uint16_t>(~OPTF_REDRAW_INPUT); }
bool is_delete(uint16_t key) { return key == KEY_DELETE_CHAR || key == BIOS_KEY_DEL; }

void set_color(int c) { session_link().set_color(static_cast<int16_t>(c)); }

// Prompts on the two bottom rows.
void prompt_line()
{
    goto_xy(1, 23);
    set_color(COLOR_LABEL);
    out_printf("Command (C,D,DEL,F,I,R,X,ENT,ESC):");
    clear_eol();
}

// Asks at column 36 of row 23 for a text of up to max characters; empty
// when none was typed.
std::string ask_text(const char* label, int max)
{
    // The command prompt is 34 characters long, so column 36 leaves one blank after it.
    goto_xy(36, 23);
    set_color(COLOR_LABEL);
    out_printf("%s", label);
    char* text = nullptr;
    std::string out;
    // The text comes back in allocated memory, freed below whatever the result; the copy is cut at
    // max characters even if more came back.
    if (edit_string(&text, -max - 1, nullptr) > 0 && text) out.assign(text, strnlen(text, static_cast<size_t>(max)));
    std::free(text);
    return out;
}

// An exchange file's path from what the sysop typed: one plain file name in
// the system directory, so the editor reads and writes no other files.
bool exchange_path(const std::string& typed, char (&path)[DOS_PATH_SIZE])
{
    return make_caller_path(path, typed.c_str(), DIR_SYSTEM) == 0;
}

// Replaces a heap text and its stored length, which counts the closing NUL: ABC gives 4, an empty
// text gives 1 with keep_empty and null with length 0 without it. If memory runs out, the field is
// left null with length 0.
void set_text(char** text, uint16_t* len, const std::string& value, bool keep_empty)
{
    std::free(*text);
    *text = nullptr;
    *len = 0;
    if (value.empty() && !keep_empty) return;
    size_t n = value.size() + 1;
    // The length is a 16-bit field, so a text is cut to 65534 characters and its NUL.
    if (n > 0xFFFF) n = 0xFFFF;
    *text = static_cast<char*>(std::malloc(n));
    if (*text == nullptr) return;
    std::memcpy(*text, value.data(), n - 1);
    (*text)[n - 1] = '\0';
    *len = static_cast<uint16_t>(n);
}

const char* text_or_empty(const char* t) { return t ? t : ""; }

// A window on the menu index: top is the entry in the upper left corner, row and column are the
// cursor within the page. It owns the entry array, which reload and the destructor free, so an
// object must not be copied.
class MENULIST {
public:
    MENUIDX* entries = nullptr;
    long count = 0;
    long top = 0;
    int row = 0, column = 0;

    ~MENULIST() { std::free(entries); }

    // The cursor stays where it was, so after the index has shrunk it can stand past the end;
    // has_selected must be asked before entries is used.
    bool reload()
    {
        std::free(entries);
        entries = nullptr;
        count = 0;
        return read_menu_index(&entries, &count) == MENU_OK;
    }

    // With four columns, top 8, row 2 and column 1 select entry 17.
    long selected() const { return top + row * MENU_LIST_COLUMNS + column; }
    bool has_selected() const { return selected() < count; }

    void draw() const
    {
        clear_screen();
        set_color(COLOR_VALUE);
        for (long i = 0; i < MENU_LIST_PAGE && top + i < count; ++i) {
            goto_xy(static_cast<unsigned>(20 * (i % MENU_LIST_COLUMNS) + 1),
                    static_cast<unsigned>(i / MENU_LIST_COLUMNS + 1));
            out_printf("%-19.19s ", entries[top + i].name);
        }
        prompt_line();
    }

    // Toggles, so the key loop calls it once before waiting for a key and once after to put the
    // cell back.
    void highlight() const
    {
        goto_xy(static_cast<unsigned>(20 * column + 1), static_cast<unsigned>(row + 1));
        toggle_field_highlight(NAME_WIDTH);
    }

    // Cursor keys; true when the list must be drawn again.
    bool move(uint16_t key)
    {
        switch (key) {
        case KEY_UP:
            if (row > 0)
                --row;
            else if (top > 0) {
                top -= MENU_LIST_COLUMNS;
                if (top < 0) top = 0;
                return true;
            }
            return false;
        case KEY_DOWN:
            // An entry must exist right below: with 6 entries in four columns, Down from index 2
            // stays put because 2 + 4 is past the last.
            if (selected() + MENU_LIST_COLUMNS >= count) return false;
            if (row < MENU_LIST_ROWS - 1)
                ++row;
            else {
                top += MENU_LIST_COLUMNS;
                return true;
            }
            return false;
        case KEY_LEFT:
            // From column 0 the cursor goes round to column 3 only when the row is full; the
            // literal 3 takes the list to have four columns.
            if (column > 0)
                --column;
            else if (top + row * MENU_LIST_COLUMNS + 3 < count)
                column = 3;
            return false;
        case KEY_RIGHT:
            // Goes round within the row, also from the last entry of a short row.
            column = column == 3 ? 0 : column + 1;
            if (!has_selected()) column = 0;
            return false;
        case KEY_PGDN:
            // The cursor goes to the upper left corner, the one place sure to hold an entry on a
            // short last page.
            if (top + MENU_LIST_PAGE < count) {
                top += MENU_LIST_PAGE;
                row = column = 0;
                return true;
            }
            return false;
        case KEY_PGUP:
            top = page_up_top(top);
            row = column = 0;
            return true;
        default: return false;
        }
    }

    // The cursor on entry i, which is shown on the last page.
    void show_entry(long i)
    {
        top = count < MENU_LIST_PAGE + 1 ? 0 : count - MENU_LIST_PAGE;
        top -= top % MENU_LIST_COLUMNS;
        long at = i - top;
        if (at < 0) at = 0;
        row = static_cast<int>(at / MENU_LIST_COLUMNS);
        column = static_cast<int>(at % MENU_LIST_COLUMNS);
    }
};

// The command at a position of the list (position counted from 0), or null.
MENUCMD* command_at(MENUCMD* list, long position)
{
    // A position past the end gives null, which the callers take as nothing to edit or draw.
    for (MENUCMD* c = list; c; c = c->next, --position)
        if (position == 0) return c;
    return nullptr;
}

long count_commands(const MENUCMD* list)
{
    long n = 0;
    for (; list; list = list->next) ++n;
    return n;
}

// Unlinks the command at position; null when there is none.
MENUCMD* unlink_at(MENUCMD** list, long position)
{
    // Walking the links rather than the commands lets the head be removed like any other command.
    MENUCMD** link = list;
    while (*link && position > 0) {
        link = &(*link)->next;
        --position;
    }
    MENUCMD* c = *link;
    if (c) {
        *link = c->next;
        // Cut off from the rest, as free_menu_commands would otherwise take the following commands
        // along.
        c->next = nullptr;
    }
    return c;
}

// A position at or past the end appends, which edit_command_list uses by passing the count. Only c
// itself is linked in: its old next is overwritten.
void insert_before(MENUCMD** list, long position, MENUCMD* c)
{
    MENUCMD** link = list;
    while (*link && position > 0) {
        link = &(*link)->next;
        --position;
    }
    c->next = *link;
    *link = c;
}

void draw_commands(MENUCMD* list, long page)
{
    clear_screen();
    set_color(COLOR_LABEL);
    goto_xy(1, 1);
    out_printf("Key     Com # Data                      Key     Com # Data\n");
    out_printf("%s", std::string(79, '-').c_str());
    set_color(COLOR_VALUE);
    MENUCMD* c = command_at(list, page * COMMAND_PAGE);
    for (int i = 0; c && i < COMMAND_PAGE; ++i, c = c->next) {
        goto_xy(static_cast<unsigned>(i / COMMAND_ROWS * 40 + 1), static_cast<unsigned>(i % COMMAND_ROWS + 3));
        out_printf("%-7.7s %-5u %-24.24s", text_or_empty(c->key), c->command, text_or_empty(c->data));
    }
    goto_xy(1, 24);
    set_color(COLOR_LABEL);
    out_printf("CRSR-move,ENT-Edit,INS-add before,END-Add at end,DEL-Delete");
}

// Uses the same placing as draw_commands, so the two must change together. A second call at the
// same position removes the highlight.
void place_command_cursor(int position)
{
    goto_xy(static_cast<unsigned>(position / COMMAND_ROWS * 40 + 1),
            static_cast<unsigned>(position % COMMAND_ROWS + 3));
    toggle_field_highlight(COMMAND_WIDTH);
}

bool is_special_key(const char* key)
{
    static const char* const SPECIAL[] = {"/ALL\\", "/AUTO\\", "/INV\\", "/1ST\\"};
    for (const char* s : SPECIAL)
        if (key && strcasecmp(key, s) == 0) return true;
    return false;
}

std::string color_code(int c) { return std::string(1, FS) + "#" + std::to_string(c); }

int ask_color(unsigned n, int default_color)
{
    out_printf("Enter color %u (RET for %u):", n, static_cast<unsigned>(default_color));
    int v = default_color;
    // Input that is not a number, or a number outside 0 to 15, gives the default.
    if (input_scanf("%d", &v) != 1 || v < 0 || v > 15) v = default_color;
    out_printf("\n");
    return v;
}

// Values are cut at 69 characters: with the ten of the label a line ends at column 79 and does not
// wrap.
void draw_form(const MENUCMD* c)
{
    clear_screen();
    set_color(COLOR_LABEL);
    goto_xy(1, 1);
    print_label("Command #:%u\n", c->command);
    print_label("Key      :%.69s\n", text_or_empty(c->key));
    print_label("Data     :%.69s\n", text_or_empty(c->data));
    print_label("Access   :%.69s\n", text_or_empty(c->access));
    print_label("Help men :%.69s\n", text_or_empty(c->help));
}

void edit_form_field(MENUCMD* c, int field, const char* menu_name)
{
    goto_xy(FORM_COLUMN, static_cast<unsigned>(field + 1));
    if (field == 0) {
        // The number is edited in the record itself, unlike the texts, which are edited on a copy.
        edit_uint(&c->command, 0, 65535);
        // An add-help command without data gets a name made from the menu's own; data already
        // there is kept.
        if (c->command == CMD_ADD_HELP && c->data_len == 0) {
            char name[16];
            default_help_name(menu_name, name, sizeof name);
            set_text(&c->data, &c->data_len, name, false);
        }
        return;
    }
    char** text = field == 1 ? &c->key : field == 2 ? &c->data : field == 3 ? &c->access : &c->help;
    uint16_t* len = field == 1 ? &c->key_len : field == 2 ? &c->data_len : field == 3 ? &c->access_len : &c->help_len;
    std::string before = text_or_empty(*text);
    // The editor works on a copy, so a call that ends while typing leaves the stored text as it
    // was.
    char* work = *text ? strdup(*text) : nullptr;
    edit_string(&work, -FIELD_HEAP_MAX, nullptr);
    std::string value = text_or_empty(work);
    std::free(work);
    if (call_ended()) return;
    if (field == 1)
        for (char& ch : value) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The key is always stored (an empty one as a lone NUL).
    set_text(text, len, value, field == 1);
}

}  // namespace

// Goes back one page and stops at 0, also from a top that is not a page multiple.
long page_up_top(long top) { return top <= MENU_LIST_PAGE ? 0 : top - MENU_LIST_PAGE; }

// Takes the first eight characters that are not blanks: NEW USER gives NEWUSER, MAIN MENU TWO
// gives MAINMENU.
void default_help_name(const char* menu_name, char* out, size_t size)
{
    std::string s;
    for (const char* p = menu_name; *p && s.size() < 8; ++p)
        if (*p != ' ') s += *p;
    std::snprintf(out, size, "%s", s.c_str());
}

// The result belongs to the caller until it is inserted into a list or freed; edit_command_list
// checks it for null.
MENUCMD* new_default_command()
{
    MENUCMD* list = nullptr;
    return append_menu_command(&list, 0, "/AUTO\\", nullptr, nullptr, nullptr);
}

// Writes a help text for commands that have none: the key in brackets, with c1 for the brackets,
// c2 for the key and c3 for what follows. Key A with 3, 15 and 14 gives, with FS written as ^, the
// text ^#3(^#15A^#3) ^#14.
void generate_help_texts(MENUCMD* list, int c1, int c2, int c3)
{
    for (MENUCMD* c = list; c; c = c->next) {
        if (c->help_len != 0 || is_special_key(c->key)) continue;
        const char* key = text_or_empty(c->key);
        if (c->command == CMD_SHOW_HELP && key[0] == '\0') continue;
        // Several commands may share a key; only the first can get the text, so the key is listed
        // once. An earlier one counts even if it already had its own help.
        bool earlier = false;
        for (MENUCMD* e = list; e != c; e = e->next)
            if (strcasecmp(text_or_empty(e->key), key) == 0) earlier = true;
        if (earlier) continue;
        std::string help = color_code(c1) + "(" + color_code(c2);
        // A digit right after the colour number would run into it: colour 1 and key 5 would look
        // like #15, so another FS goes between.
        if (std::isdigit(static_cast<unsigned char>(key[0]))) help += FS;
        help += key + color_code(c1) + ") " + color_code(c3);
        set_text(&c->help, &c->help_len, help, false);
    }
}

// Edits one command in place and stores each field as it is left, so Esc undoes nothing. Returns
// -1 only for Esc on the first field before the last has been filled in, which the add-at-end loop
// takes as a wish to stop; otherwise 0.
int edit_menu_command(MENUCMD* c, int is_new, const char* menu_name)
{
    uint16_t saved_flags = out_state.flags;
    // Display codes in the texts must appear as characters while they are edited instead of acting
    // on the screen.
    out_state.flags |= OUTF_CODES_AS_TEXT;
    draw_form(c);
    int field = 0;
    bool past_last = false;
    int result = 0;
    for (;;) {
        if (call_ended()) break;
        if (redisplay_requested()) {
            redisplay_done();
            draw_form(c);
        }
        goto_xy(FORM_COLUMN, static_cast<unsigned>(field + 1));
        toggle_field_highlight(FORM_WIDTH);
        uint16_t key = wait_key();
        goto_xy(FORM_COLUMN, static_cast<unsigned>(field + 1));
        toggle_field_highlight(FORM_WIDTH);
        if (call_ended()) break;
        if (key == KEY_ESC) {
            result = field == 0 && !past_last ? -1 : 0;
            break;
        }
        if (key == KEY_UP) {
            field = field == 0 ? FORM_FIELDS - 1 : field - 1;
            continue;
        }
        if (key == KEY_DOWN) {
            field = field == FORM_FIELDS - 1 ? 0 : field + 1;
            continue;
        }
        // After the last field of a new command, a key other than Esc, Up or Down closes the form.
        if (is_new && past_last) break;
        // The key that opened the field is given back so that the field editor receives it as its
        // first input.
        unget_key(key);
        edit_form_field(c, field, menu_name);
        draw_form(c);
        // A new command is walked through field by field; an existing one stays on the field just
        // edited.
        if (is_new) {
            if (field == FORM_FIELDS - 1)
                past_last = true;
            else
                ++field;
        }
    }
    // Only this one bit goes back to its old value; changes to the other flags during the edit are
    // kept.
    out_state.flags =
        static_cast<uint16_t>((out_state.flags & ~OUTF_CODES_AS_TEXT) | (saved_flags & OUTF_CODES_AS_TEXT));
    return result;
}

// Edits the list in memory and returns 1 when the sysop wants it saved. The head may change, hence
// the pointer to it.
int edit_command_list(MENUCMD** list, const char* menu_name)
{
    // Commands removed with Ctrl-Y wait here, last one first, until Ctrl-U puts them back; what is
    // left at the end is freed.
    MENUCMD* cut = nullptr;
    long page = 0;
    int position = 0;
    auto at_cursor = [&] { return page * COMMAND_PAGE + position; };
    draw_commands(*list, page);
    for (;;) {
        if (call_ended()) break;
        long count = count_commands(*list);
        if (redisplay_requested()) {
            redisplay_done();
            draw_commands(*list, page);
        }
        place_command_cursor(position);
        uint16_t key = wait_key();
        place_command_cursor(position);
        if (call_ended() || key == KEY_ESC) break;
        bool redraw = true;
        if (key == '\r') {
            if (MENUCMD* c = command_at(*list, at_cursor())) edit_menu_command(c, 0, menu_name);
        } else if (key == BIOS_KEY_INS) {
            if (MENUCMD* c = new_default_command()) {
                // Linked in before the form opens, so the command stays in the list even when the
                // form is left at once with Esc, unlike one added with End.
                insert_before(list, at_cursor(), c);
                edit_menu_command(c, 1, menu_name);
            }
        } else if (key == KEY_END) {
            while (!call_ended()) {
                MENUCMD* c = new_default_command();
                if (c == nullptr) break;
                // The command is not in the list yet, so leaving the form at the first field just
                // frees it and ends the adding.
                if (edit_menu_command(c, 1, menu_name) != 0) {
                    free_menu_commands(c);
                    break;
                }
                insert_before(list, count_commands(*list), c);
            }
        } else if (is_delete(key) || key == KEY_CTRL_Y) {
            // The only command of a menu stays: a menu always has one.
            if (count > 1) {
                MENUCMD* c = unlink_at(list, at_cursor());
                if (c && key == KEY_CTRL_Y) {
                    c->next = cut;
                    cut = c;
                } else {
                    free_menu_commands(c);
                }
                // The count is from before the removal, so count - 1 commands are left. With 5
                // commands and the cursor on the last, at_cursor is 4 and steps back to 3; from
                // the first place of a page it goes to the last place of the page before.
                if (at_cursor() >= count - 1 && at_cursor() > 0) {
                    if (position > 0)
                        --position;
                    else {
                        --page;
                        position = COMMAND_PAGE - 1;
                    }
                }
            }
        } else if (key == KEY_CTRL_U) {
            // Goes in after the cursor; if A and then B were cut, B comes back first.
            if (cut) {
                MENUCMD* c = cut;
                cut = cut->next;
                c->next = nullptr;
                insert_before(list, at_cursor() + 1, c);
            }
        } else if (key == KEY_ALT_A) {
            clear_screen();
            for (int i = 0; i < 16; ++i) {
                set_color(i);
                out_printf("%-5d", i);
            }
            set_color(COLOR_LABEL);
            out_printf("\n");
            int c1 = ask_color(1, 3), c2 = ask_color(2, 15), c3 = ask_color(3, 14);
            generate_help_texts(*list, c1, c2, c3);
        } else if (key == KEY_UP) {
            redraw = false;
            // Up and Down stay within one half of the screen; Left and Right change halves.
            if (position % COMMAND_ROWS != 0) --position;
        } else if (key == KEY_DOWN) {
            redraw = false;
            if (at_cursor() + 1 < count && position % COMMAND_ROWS != COMMAND_ROWS - 1) ++position;
        } else if (key == KEY_LEFT) {
            redraw = false;
            if (position >= COMMAND_ROWS) position -= COMMAND_ROWS;
        } else if (key == KEY_RIGHT) {
            redraw = false;
            // Moves only when a command stands on the same line of the right half.
            if (position < COMMAND_ROWS && at_cursor() + COMMAND_ROWS < count) position += COMMAND_ROWS;
        } else if (key == KEY_PGDN) {
            if ((page + 1) * COMMAND_PAGE < count) {
                ++page;
                position = 0;
            }
        } else if (key == KEY_PGUP) {
            if (page > 0) --page;
            position = 0;
        } else if (key >= 1 && key < 256) {
            // Other characters open the first command whose key begins with them; the cursor does
            // not move.
            char want = static_cast<char>(std::toupper(key));
            for (MENUCMD* c = *list; c; c = c->next)
                if (c->key && std::toupper(static_cast<unsigned char>(c->key[0])) == want) {
                    edit_menu_command(c, 0, menu_name);
                    break;
                }
        } else {
            redraw = false;
        }
        if (redraw && !call_ended()) draw_commands(*list, page);
    }
    free_menu_commands(cut);
    // A call that ended gets no save question, and edit_menus then frees the list without writing
    // it.
    if (call_ended()) return 0;
    return ask_save() == 1 ? 1 : 0;
}

// Changes the entry it is given and asks no save question: edit_menus writes its copy once this
// returns.
void edit_menu_header(MENUIDX* entry)
{
    static const char* const INPUT_NAMES[] = {"None     ", "One Key  ", "Full line"};
    auto draw = [&] {
        clear_screen();
        goto_xy(1, 1);
        print_label("Use General:%s\n", (entry->flags & MENU_NO_GLOBAL) ? "No " : "Yes");
        // The remainder keeps the index within the three names whatever the type bits hold.
        print_label("Input type :%s\n", INPUT_NAMES[(entry->flags & MENU_INPUT_TYPE) % 3]);
        print_label("No cols    :%-6u\n", entry->columns);
    };
    draw();
    int field = 0;
    while (!call_ended()) {
        goto_xy(13, static_cast<unsigned>(field + 1));
        toggle_field_highlight(9);
        uint16_t key = wait_key();
        goto_xy(13, static_cast<unsigned>(field + 1));
        toggle_field_highlight(9);
        if (call_ended() || key == KEY_ESC) break;
        if (key == KEY_UP) {
            // Adding 2 steps back by one without a negative value: 0 goes to 2.
            field = (field + 2) % 3;
        } else if (key == KEY_DOWN) {
            field = (field + 1) % 3;
        } else if (key == '\r') {
            if (field == 0) entry->flags ^= MENU_NO_GLOBAL;
            if (field == 1) {
                // Steps through 0, 1, 2 and back to 0, leaving the other flag bits alone.
                uint16_t t = static_cast<uint16_t>(((entry->flags & MENU_INPUT_TYPE) + 1) % 3);
                entry->flags = static_cast<uint16_t>((entry->flags & ~MENU_INPUT_TYPE) | t);
            }
            if (field == 2) {
                goto_xy(13, 3);
                edit_uint(&entry->columns, 0, 65535);
            }
            draw();
        }
    }
}

void edit_menus()
{
    int16_t saved_activity = get_activity();
    log_caller("Entered the menu editor");
    set_activity(ACT_MENU_EDIT);
    uint16_t saved_flags = out_state.flags;
    out_state.flags |= OUTF_CODES_AS_TEXT;
    uint8_t saved_page = out_state.page_lines;
    set_page_length(0, 0);
    MENULIST menus;
    // An index that cannot be read is answered by creating a menu TOP, so that there is one to
    // edit.
    if (!menus.reload()) {
        create_menu("TOP");
        menus.reload();
    }
    menus.draw();
    for (;;) {
        if (call_ended()) break;
        if (redisplay_requested()) {
            redisplay_done();
            menus.draw();
        }
        menus.highlight();
        uint16_t key = wait_key();
        menus.highlight();
        if (call_ended()) break;
        // Only character codes are folded; toupper is not defined for the extended key codes above
        // them.
        if (key < 256) key = static_cast<uint16_t>(std::toupper(key));
        if (key == KEY_ESC) break;
        long sel = menus.selected();
        bool has = menus.has_selected();
        // A copy, so edits reach the index only through write_menu_entry and do not depend on the
        // array that reload frees.
        MENUIDX entry{};
        if (has) entry = menus.entries[sel];
        if (key == '\r' && has) {
            MENUCMD* list = nullptr;
            if (load_menu_commands(&list, &entry, 0) == MENU_OK) {
                // The index entry is written only after the commands were saved without error, so
                // a failed save does not touch the index here.
                if (edit_command_list(&list, entry.name) == 1 && save_menu_commands(&entry, list) == 0)
                    write_menu_entry(sel, &entry);
            }
            free_menu_commands(list);
            menus.reload();
            if (!call_ended()) menus.draw();
        } else if (key == 'C') {
            std::string name = ask_text("C-Enter name:", NAME_WIDTH);
            if (!name.empty() && create_menu(name.c_str()) == 0 && menus.reload()) menus.show_entry(menus.count - 1);
            menus.draw();
        } else if (key == 'D' && has) {
            std::string name = ask_text("D-Enter new name:", NAME_WIDTH);
            if (!name.empty()) {
                std::snprintf(entry.name, sizeof entry.name, "%s", name.c_str());
                // Position count is one past the last entry, so the copy is added at the end under
                // its new name.
                if (duplicate_menu_commands(&entry) == 1) write_menu_entry(menus.count, &entry);
                menus.reload();
            }
            menus.draw();
        } else if (key == 'F' && has) {
            edit_menu_header(&entry);
            write_menu_entry(sel, &entry);
            menus.reload();
            menus.draw();
        } else if (key == 'I') {
            std::string typed = ask_text("I-Enter name:", PATH_INPUT);
            char path[DOS_PATH_SIZE];
            MENUIDX read{};
            if (!typed.empty() && exchange_path(typed, path) && read_menu_exchange(&read, path) == 1)
                write_menu_entry(menus.count, &read);
            menus.reload();
            menus.draw();
        } else if (key == 'R' && has) {
            std::string name = ask_text("R-Enter new name:", NAME_WIDTH);
            if (!name.empty()) {
                std::snprintf(entry.name, sizeof entry.name, "%s", name.c_str());
                // A rename writes the index entry only; the commands are not loaded.
                write_menu_entry(sel, &entry);
                menus.reload();
            }
            menus.draw();
        } else if (key == 'X' && has) {
            std::string typed = ask_text("X-Enter name:", PATH_INPUT);
            char path[DOS_PATH_SIZE];
            if (!typed.empty() && exchange_path(typed, path)) write_menu_exchange(&entry, path);
            // An export leaves the list as it was, so the prompt row alone is redrawn.
            prompt_line();
        } else if (is_delete(key) && has) {
            if (confirm_at_bottom("E-Are you sure? ") == 1) {
                delete_menu_entry(sel);
                menus.reload();
                // The old cursor place may no longer hold an entry, so it returns to the first.
                menus.top = 0;
                menus.row = menus.column = 0;
                menus.draw();
            } else {
                prompt_line();
            }
        } else if (menus.move(key)) {
            menus.draw();
        }
    }
    // With the call over there is nobody to ask, so packing is skipped; the settings below are put
    // back either way.
    if (!call_ended()) {
        goto_xy(1, 24);
        set_color(COLOR_LABEL);
        out_printf("Pack menus? ");
        if (get_yes_no(0) == 1) pack_menus();
        clear_screen();
    }
    out_state.flags =
        static_cast<uint16_t>((out_state.flags & ~OUTF_CODES_AS_TEXT) | (saved_flags & OUTF_CODES_AS_TEXT));
    set_page_length(saved_page, saved_page != 0);
    set_activity(saved_activity);
}

// Fits the editor to the form of a menu command; the command record itself is not used.
int menu_editor_command(MENUCMD*)
{
    edit_menus();
    return FEATURE_DONE;
}
