/*
 * Edits a file of fixed-size records in place through one open stream. edit_record_list opens or
 * creates the file and runs the key loop; the record under the bar is number top + cursor, and
 * each key that is acted on ends in a full redraw. OPENLIST does the seeking and owns a one-record
 * buffer that drawing, editing, appending and deleting share, so its contents last only until the
 * next of these. run_record_form is a separate key loop over the fields of one record in memory
 * and touches no file.
 */
#include "files/listedit/record_list.h"

#include <cctype>
#include <cerrno>
#include <vector>

#include "platform/context/run_records.h"
#include "platform/context/session_link.h"
#include "platform/fields/fields.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/host_stream.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/remote_keys.h"
#include "platform/terminal/terminal.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"

namespace {

constexpr int PAGE_ROWS = 20;
constexpr uint16_t KEY_DELETE_CHAR = 127;
constexpr uint16_t KEY_DELETE = 339;
constexpr int COLOR_LIST = 5;

bool call_ended() { return run_session().logged_off != 0; }
bool redisplay_requested() { return (run_options().flags & OPTF_REDRAW_INPUT) != 0; }
void redisplay_done() { run_options().flags &= static_cast<uint16_t>(~OPTF_REDRAW_INPUT); }

// The list and the stream are borrowed: whoever opened the stream closes it. Record i starts at
// byte 2 + record_size * i, so with 100-byte records number 3 is at 302.
struct OPENLIST {
    const RECORDLIST& list;
    FILE* f;
    std::vector<unsigned char> buf;

    bool write_count(int32_t count)
    {
        // Low byte first: a count of 300 is stored as 44, 1.
        uint8_t head[2] = {static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)};
        return fseek(f, 0, SEEK_SET) == 0 && fwrite(head, 1, 2, f) == 2 && fflush(f) == 0;
    }
    bool write(int32_t index, const void* record)
    {
        return fseek(f, 2 + static_cast<long>(list.record_size) * index, SEEK_SET) == 0 &&
               fwrite(record, list.record_size, 1, f) == 1 && fflush(f) == 0;
    }
    bool read(int32_t index, void* record)
    {
        if (fseek(f, 2 + static_cast<long>(list.record_size) * index, SEEK_SET) != 0 ||
            fread(record, list.record_size, 1, f) != 1)
            return false;
        // Runs on each record read, before a callback such as print_line or edit sees it.
        list.prepare(record);
        return true;
    }
    // The count, no larger than the records the file holds.
    int32_t count()
    {
        uint8_t head[2];
        if (fseek(f, 0, SEEK_SET) != 0 || fread(head, 1, 2, f) != 2) return 0;
        int32_t n = head[0] | (head[1] << 8);
        if (fseek(f, 0, SEEK_END) != 0) return 0;
        long size = ftell(f);
        // A 250-byte file of 100-byte records holds (250 - 2) / 100 = 2, so a stored count of 5 is
        // taken as 2.
        int32_t held = size > 2 ? static_cast<int32_t>((size - 2) / static_cast<long>(list.record_size)) : 0;
        return n < held ? n : held;
    }
    void draw(int32_t count, int32_t top, int cursor)
    {
        clear_screen();
        session_link().set_color(COLOR_LIST);
        for (int row = 0; row < PAGE_ROWS && top + row < count && read(top + row, buf.data()); ++row) {
            goto_xy(1, static_cast<unsigned>(row + 1));
            list.print_line(buf.data());
        }
        goto_xy(1, static_cast<unsigned>(cursor + 1));
        toggle_field_highlight(list.bar_width);
    }
};

FILE* open_or_create(const RECORDLIST& list)
{
    char path[DOS_PATH_SIZE];
    if (make_path(path, list.file_name, DIR_SYSTEM) != 0) return nullptr;
    // Tried first because "w+b" would empty a file that exists.
    FILE* f = shared_open(path, "r+b");
    if (f != nullptr) return f;
    f = shared_open(path, "w+b");
    if (f == nullptr) {
        log_file_error(path, errno);
        return nullptr;
    }
    OPENLIST o{list, f, std::vector<unsigned char>(list.record_size)};
    list.make_default(o.buf.data());
    // A new file starts with one default record. When either write fails the stream is closed
    // here, so a caller that gets null has nothing to close.
    if (!o.write_count(1) || !o.write(0, o.buf.data())) {
        log_file_error(path, errno);
        fclose(f);
        return nullptr;
    }
    return f;
}

}  // namespace

void edit_record_list(const RECORDLIST& list)
{
    int16_t saved_activity = get_activity();
    set_activity(list.activity);
    out_state.flags |= OUTF_CODES_AS_TEXT;
    uint8_t saved_page = out_state.page_lines;
    set_page_length(0, 0);
    FILE* f = open_or_create(list);
    if (f != nullptr) {
        OPENLIST o{list, f, std::vector<unsigned char>(list.record_size)};
        int32_t count = o.count();
        int32_t top = 0;
        int cursor = 0;
        o.draw(count, top, cursor);
        for (;;) {
            uint16_t key = wait_key();
            // Tested before the key is looked at, so nothing is edited or deleted once the call is
            // over.
            if (call_ended()) break;
            if (redisplay_requested()) {
                redisplay_done();
                o.draw(count, top, cursor);
                continue;
            }
            // toupper is defined only for unsigned char values and EOF, so codes such as
            // KEY_DELETE (339) must not reach it.
            if (key < 256) key = static_cast<uint16_t>(std::toupper(key));
            if (key == KEY_ESC) break;
            if (key == KEY_UP) {
                if (cursor > 0)
                    --cursor;
                else if (top > 0)
                    --top;
            } else if (key == KEY_DOWN) {
                // With 25 records the bar goes down to row 19, then top moves from 0 to 5, where 5
                // + 19 + 1 = 25 ends the movement.
                if (top + cursor + 1 < count) {
                    if (cursor < PAGE_ROWS - 1)
                        ++cursor;
                    else
                        ++top;
                }
            } else if (key == '\r') {
                // The form opens only on a record that could be read, and the buffer it changed
                // goes back to the same place only when it answers 1.
                if (count > 0 && o.read(top + cursor, o.buf.data()) && list.edit(o.buf.data()) == 1)
                    o.write(top + cursor, o.buf.data());
            } else if (key == 'C') {
                list.make_default(o.buf.data());
                // The record goes out before the count, so a failed write leaves a count that does
                // not take in the new record.
                if (o.write(count, o.buf.data()) && o.write_count(count + 1)) ++count;
                cursor = 0;
            } else if (key == KEY_DELETE_CHAR || key == KEY_DELETE) {
                if (confirm_at_bottom("Are you sure?") == 1 && count > 0) {
                    // Deleting number 2 of 5 copies 3 over 2 and 4 over 3; the count then becomes
                    // 4 and the file is cut after four records.
                    for (int32_t i = top + cursor + 1; i < count && o.read(i, o.buf.data()); ++i)
                        o.write(i - 1, o.buf.data());
                    --count;
                    o.write_count(count);
                    if (host_stream_truncate(f, 2 + static_cast<off_t>(list.record_size) * count) != 0)
                        log_file_error(list.file_name, errno);
                    // Keeps the page from starting past the end: with top at 20 and 20 records
                    // left, top becomes 19.
                    if (top >= count) top = count > 0 ? count - 1 : 0;
                }
                cursor = 0;
            } else {
                continue;
            }
            o.draw(count, top, cursor);
        }
        fclose(f);
        clear_screen();
    }
    out_state.flags &= static_cast<uint16_t>(~OUTF_CODES_AS_TEXT);
    set_page_length(saved_page, saved_page != 0);
    set_activity(saved_activity);
}

// Changes the record in place, so it may already hold edits when false is returned; whether to
// keep them is up to the caller.
bool run_record_form(void* record, const RECORDFORM& form)
{
    form.print_form(record);
    int field = 0;
    for (;;) {
        form.place_cursor(field);
        uint16_t key = wait_key();
        if (call_ended()) return false;
        if (redisplay_requested()) {
            redisplay_done();
            form.print_form(record);
            continue;
        }
        form.place_cursor(field);
        if (key == KEY_ESC) return true;
        int next = form.next_field(field, key);
        if (next >= 0) {
            field = next;
            continue;
        }
        // Pushed back so that the field's editor reads it as its first key; otherwise the
        // character that started the edit would be lost.
        unget_key(key);
        form.edit_field(record, field);
        if (call_ended()) return false;
        form.print_field(record, field);
    }
}
