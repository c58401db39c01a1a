// Menu command 101, the templates and the area list.
#include "messages/areaedit/area_editor.h"
#include "messages/areaedit/editor_stop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "layouts/text_field.h"
#include "messages/areaidx/area_choice.h"
#include "platform/context/run_records.h"
#include "platform/context/session_link.h"
#include "platform/fields/fields.h"
#include "platform/fileio/activity.h"
#include "platform/host/dos_path.h"
#include "platform/input/bios_keys.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/remote_keys.h"
#include "platform/terminal/terminal.h"
#include "session/dispatch/dispatch.h"
#include "session/paths/not_available.h"
#include "store/areaidx/area_index.h"
#include "store/logs/logs.h"
#include "store/msgbase/attachments.h"
#include "store/msgbase/echoinfo.h"
#include "store/msgbase/lastread.h"
#include "store/msgbase/msgbase.h"
#include "store/paths/paths.h"

namespace {

constexpr int TEMPLATE_MAX = 999;
// Bytes of one record of defaults.fil; template n starts at (n - 1) * 632 there.
constexpr size_t FILE_AREA_SIZE = 632;
constexpr uint16_t KEY_DELETE_CHAR = 127;
constexpr int LIST_ROWS = 20;
constexpr int COLOR_LIST = 5;

size_t record_size(int kind) { return kind == AREA_KIND_MSG ? sizeof(MSGAREA) : FILE_AREA_SIZE; }

// False for a kind that is neither message nor file, or when make_path fails; path is meant for
// use only after true.
bool defaults_path(int kind, char (&path)[DOS_PATH_SIZE])
{
    if (kind != AREA_KIND_MSG && kind != AREA_KIND_FILE) return false;
    return make_path(path, kind == AREA_KIND_MSG ? "defaults.msg" : "defaults.fil",
                     kind == AREA_KIND_MSG ? DIR_MSGBASE : DIR_FILEBASE) == 0;
}

// The number after an option such as "/A=" anywhere in the data.
bool option_number(const char* data, const char* option, int* value)
{
    // The first occurrence counts wherever it stands, so the options may come in any order.
    const char* at = std::strstr(data, option);
    if (at == nullptr) return false;
    char* end = nullptr;
    long v = std::strtol(at + std::strlen(option), &end, 10);
    // An option with no number behind it counts as absent and leaves *value alone. The number is
    // limited before the cast to int, so a huge one cannot wrap round into a valid area number.
    if (end == at + std::strlen(option)) return false;
    *value = static_cast<int>(v < -100000 ? -100000 : v > 100000 ? 100000 : v);
    return true;
}

// The fields the sysop can change are written over the record as the
// area's hold finds it: the counts belong to the posts.
void keep_counts(MSGAREA* edited, const MSGAREA& current)
{
    // If the sysop's copy was read at 10 messages and the held record now says 12, the copy takes
    // the 12.
    edited->msg_count = current.msg_count;
    edited->last_number = current.last_number;
}

// Empties a held area: no messages, numbering from 1, settings kept.
int reset_held_area(MSGAREAHOLD* hold)
{
    // The caller must hold the area and releases it afterwards, also when this fails.
    hold->record.msg_count = 0;
    hold->record.last_number = 0;
    // The index file keeps its leading MSGAREA record and loses what follows it; the data file is
    // cut to nothing.
    if (ftruncate(hold->idx_fd, static_cast<off_t>(sizeof(MSGAREA))) != 0 || ftruncate(hold->dta_fd, 0) != 0) {
        log_error("Unable to empty message area %d", hold->area);
        return MSG_IO_ERROR;
    }
    // The hold's own sizes must match the cut files before the record is written through it.
    hold->header_count = 0;
    hold->dta_size = 0;
    return write_msg_area_record(hold);
}

void write_index_entry(const MSGAREA& r, int area)
{
    AREAIDX head{};
    // An index entry starts with the same bytes as the area record, so all that precedes its area
    // member is copied as one block. The two layouts must stay equal up to that point.
    std::memcpy(&head, &r, offsetof(AREAIDX, area));
    head.area = static_cast<int16_t>(area);
    update_area_index(&head, AREA_KIND_MSG, area);
}

// Names of the areas 0..999 of the kind ("" where none).
std::vector<std::string> area_names(int kind)
{
    // The area number is the index into the result. An index that cannot be loaded leaves all the
    // names empty, and entries outside 0..999 are passed over.
    std::vector<std::string> out(TEMPLATE_MAX + 1);
    std::vector<AREAIDX> entries;
    if (load_area_index(kind, &entries) == AREAIDX_OK) {
        for (const AREAIDX& e : entries)
            if (e.area >= 0 && e.area <= TEMPLATE_MAX)
                out[static_cast<size_t>(e.area)] = std::string(e.name, strnlen(e.name, sizeof e.name));
    }
    return out;
}

// Template names by number: entry 0 stays empty because templates count from 1. Reading stops at
// the first short record, so numbers past the end of the file are empty too.
std::vector<std::string> template_names(int kind)
{
    std::vector<std::string> out(TEMPLATE_MAX + 1);
    char path[DOS_PATH_SIZE];
    if (!defaults_path(kind, path)) return out;
    FILE* f = nullptr;
    int fd = host_open(path, O_RDONLY, 0);
    if (fd >= 0) f = fdopen(fd, "rb");
    if (f == nullptr) {
        // fdopen takes over the descriptor only when it succeeds; after that fclose closes it,
        // otherwise it has to be closed here.
        if (fd >= 0) close(fd);
        return out;
    }
    // Whole records are read to keep the step right, but only the name at the start is used, with
    // the width of MSGAREA's name for both kinds.
    std::vector<char> rec(record_size(kind));
    for (int n = 1; n <= TEMPLATE_MAX && std::fread(rec.data(), 1, rec.size(), f) == rec.size(); ++n)
        out[static_cast<size_t>(n)] = std::string(rec.data(), strnlen(rec.data(), sizeof(MSGAREA::name)));
    std::fclose(f);
    return out;
}

// A scrolling list of numbered lines first..last with a number typed in
// digits to jump to; the caller's keys come back for what the list does not
// do itself.
struct NUMBERLIST {
    const char* title;
    int first, last;
    // Always an index into the names as well, so move() keeps it within first..last.
    int current;
    // Number shown in the first row; move() shifts it so that current stays among the LIST_ROWS
    // visible lines.
    int top;
    // Digits typed so far; a key other than a digit that reaches move() empties it.
    std::string typed;

    // names is indexed by the line's number, so it needs last + 1 entries even when first is 1.
    void draw(const std::vector<std::string>& names) const
    {
        clear_screen();
        session_link().set_color(4);
        out_printf("%s\n", title);
        session_link().set_color(COLOR_LIST);
        // Names are shown as they are stored: their display codes never run.
        uint16_t saved = out_state.flags;
        out_state.flags |= OUTF_CODES_AS_TEXT;
        for (int row = 0; row < LIST_ROWS && top + row <= last; ++row) {
            int n = top + row;
            goto_xy(1, static_cast<unsigned>(row + 2));
            out_printf("%3d - %-30s", n, names[static_cast<size_t>(n)].c_str());
        }
        // Only this one bit goes back to its saved state; the other flags keep the values they
        // have now.
        out_state.flags = static_cast<uint16_t>((out_state.flags & ~OUTF_CODES_AS_TEXT) | (saved & OUTF_CODES_AS_TEXT));
        // Line top stands on screen row 2, under the title. The bar covers 36 columns: three for
        // the number, three for " - " and thirty for the name.
        goto_xy(1, static_cast<unsigned>(current - top + 2));
        toggle_field_highlight(36);
    }

    // True when the key moved the list.
    bool move(uint16_t key)
    {
        int was = current;
        if (key >= '0' && key <= '9') {
            std::string t = typed + static_cast<char>(key);
            // A digit that would take the number past last starts a new one. With last 999, the
            // keys 1, 2, 3 lead to 1, 12 and 123; a 4 would make 1234, so the list jumps to 4.
            if (std::atoi(t.c_str()) > last) t = std::string(1, static_cast<char>(key));
            typed = t;
            current = std::atoi(typed.c_str());
            if (current < first) current = first;
        } else {
            typed.clear();
            switch (key) {
            case KEY_UP: current = current > first ? current - 1 : first; break;
            case KEY_DOWN: current = current < last ? current + 1 : last; break;
            case KEY_PGUP: current = current - LIST_ROWS < first ? first : current - LIST_ROWS; break;
            case KEY_PGDN: current = current + LIST_ROWS > last ? last : current + LIST_ROWS; break;
            case KEY_HOME: current = first; break;
            case KEY_END: current = last; break;
            default: return false;
            }
        }
        if (current < top) top = current;
        if (current >= top + LIST_ROWS) top = current - LIST_ROWS + 1;
        // A digit counts as handled even if the line stays the same.
        return current != was || key >= '0';
    }
};

}  // namespace

// closed points into data rather than to a copy, so data must outlive the result. The list there
// also runs on into later options; parse_closed_fields stops at the next slash.
AREAEDITOPTIONS parse_area_options(const char* data)
{
    AREAEDITOPTIONS o{};
    const char* d = data ? data : "";
    o.has_area = option_number(d, "/A=", &o.area);
    if (!option_number(d, "/D=", &o.templ)) o.templ = 0;
    const char* e = std::strstr(d, "/E=");
    o.closed = e ? e + 3 : nullptr;
    return o;
}

// Edits a copy and writes it back once the field screen ends, whether by Esc or because the editor
// must stop. Numbers outside 1..999 are ignored.
void edit_area_template(int n)
{
    if (n < 1 || n > TEMPLATE_MAX) return;
    MSGAREA r{};
    // A template that cannot be read starts as a fresh record, initialised under the negative
    // number -n.
    if (read_area_default(static_cast<int16_t>(n), AREA_KIND_MSG, &r) != 0)
        init_msg_area(&r, static_cast<int16_t>(-n), 0);
    force_text_terminator(r.name);
    while (edit_area_fields(&r, n, nullptr) == -1) {
        // A template holds no messages: choosing Reset/Num only clears its counts.
        r.msg_count = 0;
        r.last_number = 0;
    }
    write_area_default(static_cast<int16_t>(n), AREA_KIND_MSG, &r);
}

// Each way out puts the saved activity back. The record r is a private copy during editing; the
// area's files are touched only to create the area, to reset it, and for the final write under a
// hold.
void edit_msg_area(const char* data)
{
    int16_t saved_activity = get_activity();
    if (saved_activity != ACT_WAITING) {
        log_caller("Entered the message base editor");
        set_activity(ACT_MSGAREA_EDIT);
    }
    AREAEDITOPTIONS o = parse_area_options(data);
    // Without "/A=" the session's current area is edited; "/A=-5" opens template 5 instead.
    int area = o.has_area ? o.area : run_session().msg_area;
    if (area < 0 && area >= -TEMPLATE_MAX) {
        out_state.flags |= OUTF_CODES_AS_TEXT;
        edit_area_template(-area);
        out_state.flags &= static_cast<uint16_t>(~OUTF_CODES_AS_TEXT);
        set_activity(saved_activity);
        return;
    }
    if (area < 0 || area > MSG_AREA_MAX) {
        set_activity(saved_activity);
        return;
    }
    MSGAREA r{};
    bool exists = read_msg_area(&r, static_cast<int16_t>(area)) == 0;
    if (!exists) {
        init_msg_area(&r, static_cast<int16_t>(area), static_cast<int16_t>(o.templ));
        // A new area must exist on disk before the editor opens, since both the reset and the
        // final write need to hold it.
        if (create_msg_area(static_cast<int16_t>(area), &r) != MSG_OK) {
            log_error("Unable to access msgbase#%u", static_cast<unsigned>(area));
            set_activity(saved_activity);
            return;
        }
    } else if (o.templ != 0) {
        // Only the copy is initialised anew here. Its counts do not matter, as the final write
        // takes them from the held record.
        init_msg_area(&r, static_cast<int16_t>(area), static_cast<int16_t>(o.templ));
    }
    out_state.flags |= OUTF_CODES_AS_TEXT;
    // Each Reset/Num empties the area at once and reopens the screen with the edits made so far
    // still in r. If the reset fails or the editor must stop, the loop ends, but the final write
    // is still tried.
    while (edit_area_fields(&r, area, o.closed) == -1 && !editor_must_stop()) {
        MSGAREAHOLD hold{};
        // The hold spans just the reset and is released before the screen waits for keys again.
        if (hold_msg_area(&hold, static_cast<int16_t>(area)) != MSG_OK) break;
        int done = reset_held_area(&hold);
        release_msg_area(&hold);
        if (done != MSG_OK) break;
        // The copy has to follow, or the reopened screen would show the old counts.
        r.msg_count = 0;
        r.last_number = 0;
        // Numbering starts again at 1, so marks and attachments kept under the old message numbers
        // would be matched with new messages.
        reset_area_lastreads(static_cast<int16_t>(area));
        delete_area_attachments(static_cast<int16_t>(area));
    }
    out_state.flags &= static_cast<uint16_t>(~OUTF_CODES_AS_TEXT);
    force_text_terminator(r.name);
    MSGAREAHOLD hold{};
    if (hold_msg_area(&hold, static_cast<int16_t>(area)) == MSG_OK) {
        // The counts must be taken over before r replaces the held record, because that assignment
        // overwrites them.
        keep_counts(&r, hold.record);
        hold.record = r;
        write_msg_area_record(&hold);
        release_msg_area(&hold);
        // r now equals the record handed to the write, so the index entry is built from it without
        // reading the area again.
        write_index_entry(r, area);
    }
    set_activity(saved_activity);
}

int delete_area_default(int kind, int n)
{
    char path[DOS_PATH_SIZE];
    if (n < 1 || n > TEMPLATE_MAX || !defaults_path(kind, path)) return -1;
    int fd = host_open(path, O_RDWR, 0);
    if (fd < 0) return -1;
    struct stat st;
    size_t size = record_size(kind);
    off_t at = static_cast<off_t>(n - 1) * static_cast<off_t>(size);
    int result = -1;
    // A template beyond the end of the file is a failure, not an empty success.
    if (fstat(fd, &st) == 0 && at + static_cast<off_t>(size) <= st.st_size) {
        std::vector<char> zeros(size, 0);
        // With 632-byte records, template 3 starts at 1264. In a file of 1896 bytes it is the last
        // and is cut off; in a longer file it is zeroed in place, so later templates keep their
        // numbers.
        if (at + static_cast<off_t>(size) == st.st_size)
            result = ftruncate(fd, at) == 0 ? 0 : -1;
        else
            result = pwrite(fd, zeros.data(), size, at) == static_cast<ssize_t>(size) ? 0 : -1;
    }
    close(fd);
    return result;
}

int select_area_default(int kind)
{
    std::vector<std::string> names = template_names(kind);
    NUMBERLIST list{"Select Default", 1, TEMPLATE_MAX, 1, 1, ""};
    list.draw(names);
    for (;;) {
        uint16_t key = wait_key();
        // The stop is tested after each key, so a key returned while the editor must stop is never
        // acted on.
        if (editor_must_stop() || key == KEY_ESC) return 0;
        if (key == '\r') return list.current;
        // Space opens the highlighted template through the negative area number; only message
        // templates have this editor.
        if (key == ' ' && kind == AREA_KIND_MSG) {
            char data[16];
            std::snprintf(data, sizeof data, "/A=-%d", list.current);
            edit_msg_area(data);
            // The name may have changed, so the list is read again before it is redrawn.
            names = template_names(kind);
        } else if (key == BIOS_KEY_DEL || key == KEY_DELETE_CHAR) {
            if (confirm_at_bottom("Are you sure?") == 1) {
                delete_area_default(kind, list.current);
                names = template_names(kind);
            }
        } else if (!list.move(key)) {
            continue;
        }
        list.draw(names);
    }
}

int move_area(int kind, int old_number, int new_number)
{
    if (kind != AREA_KIND_MSG || old_number == new_number || old_number < 0 || new_number < 0 ||
        old_number > MSG_AREA_MAX || new_number > MSG_AREA_MAX)
        return 0;
    const int16_t KINDS[] = {MSGPATH_IDX, MSGPATH_DTA, MSGPATH_LR};
    char from[MSG_PATH_SIZE], to[MSG_PATH_SIZE];
    // All three targets are tested before anything is renamed, so a refusal leaves the old area
    // untouched. An empty path refuses the move as well.
    for (int16_t k : KINDS) {
        make_msg_area_path(to, static_cast<int16_t>(new_number), k);
        if (!to[0] || host_exists(to)) return 0;
    }
    for (int16_t k : KINDS) {
        make_msg_area_path(from, static_cast<int16_t>(old_number), k);
        make_msg_area_path(to, static_cast<int16_t>(new_number), k);
        // A file the old area does not have is simply skipped.
        if (host_exists(from) && host_rename(from, to) != 0) {
            log_error("Unable to move message area %d to %d", old_number, new_number);
            return 1;
        }
    }
    // The old entry is dropped and the index written first; then the new entry is made from the
    // head read under the new number, which works only after the renames.
    std::vector<AREAIDX> entries;
    if (load_area_index(AREA_KIND_MSG, &entries) == AREAIDX_OK) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].area == old_number) {
                entries.erase(entries.begin() + static_cast<long>(i));
                break;
            }
        write_area_index(AREA_KIND_MSG, entries);
        AREAIDX head{};
        if (read_area_head(&head, AREA_KIND_MSG, new_number) == 0) update_area_index(&head, AREA_KIND_MSG, new_number);
    }
    move_area_attachments(static_cast<int16_t>(old_number), static_cast<int16_t>(new_number));
    return 1;
}

void edit_area_list(int kind)
{
    if (kind != AREA_KIND_MSG) {
        report_not_available("The file area editor");
        return;
    }
    int16_t saved_activity = get_activity();
    uint8_t saved_page = out_state.page_lines;
    // The list places its own lines, so the page length is 0 while it runs and is restored at the
    // end.
    set_page_length(0, 0);
    std::vector<std::string> names = area_names(kind);
    NUMBERLIST list{"Select Area to edit", 0, MSG_AREA_MAX, 0, 0, ""};
    // The area picked with M, or -1 when none is being moved. Area 0 can be moved, so 0 cannot
    // mean none.
    int moving = -1;
    list.draw(names);
    for (;;) {
        uint16_t key = wait_key();
        if (editor_must_stop() || key == KEY_ESC) break;
        char data[16];
        if (key == '\r' && moving >= 0) {
            // A refused move, also one onto the same number, leaves moving set, so another
            // destination can be chosen.
            if (move_area(kind, moving, list.current) == 1) moving = -1;
            names = area_names(kind);
        } else if (key == '\r') {
            current_area_of(kind) = static_cast<uint16_t>(list.current);
            std::snprintf(data, sizeof data, "/A=%d", list.current);
            edit_msg_area(data);
            names = area_names(kind);
        } else if (key == ' ') {
            // Esc in the template list gives 0, and "/D=0" means no template: the area is then
            // edited as it is.
            int t = select_area_default(kind);
            std::snprintf(data, sizeof data, "/A=%d/D=%d", list.current, t);
            current_area_of(kind) = static_cast<uint16_t>(list.current);
            edit_msg_area(data);
            names = area_names(kind);
        } else if ((key == 'M' || key == 'm') && !names[static_cast<size_t>(list.current)].empty()) {
            // An unnamed area cannot be picked; its M falls through to move(), which does not know
            // the key, and nothing is redrawn.
            moving = list.current;
        } else if (!list.move(key)) {
            continue;
        }
        list.draw(names);
        // draw() clears the screen, so the prompt has to be printed again after each redraw; row
        // 24 is below the last list line on row 21.
        if (moving >= 0) {
            goto_xy(1, 24);
            out_printf("Select Dest. Area");
        }
    }
    // Runs once on leaving, after all edits and moves made from the list.
    rebuild_echoinfo();
    clear_screen();
    set_page_length(saved_page, saved_page != 0);
    // Enter and Space changed the current area while the list ran, so the session goes back to
    // area 0.
    run_session().msg_area = 0;
    run_session().file_area = 0;
    set_activity(saved_activity);
}

int edit_msg_area_command(MENUCMD* command)
{
    edit_msg_area(command->data);
    return FEATURE_DONE;
}
