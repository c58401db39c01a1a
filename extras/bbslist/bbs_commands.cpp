// The BBS list commands 600 (list), 601 (browse) and 602 (add), and the
// pack of "bbslist.txt".
//
// Entries are typed by callers: the name, software and speed reach other
// callers through the prompt's value codes (printed as text) and the
// description as message text.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "extras/bbslist/bbslist.h"
#include "layouts/prompt_numbers.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_stream.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/dispatch/dispatch.h"
#include "session/fileops/file_copy.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/caller_extras.h"
#include "session/providers/message_base.h"
#include "session/users/user_input.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr const char* DEFAULT_SPEC = ":241";
constexpr size_t MAX_SPEC_CHARS = 50;
constexpr int SEARCH_CHARS = 20;
// What the message editor answers while it is not built.
constexpr int EDITOR_NOT_AVAILABLE = 255;

std::string list_path(const char* name)
{
    char path[DOS_PATH_SIZE];
    if (make_path(path, name, DIR_SYSTEM) != 0) return "";
    return path;
}

std::string upper(const char* text, size_t size)
{
    std::string s(text, strnlen(text, size));
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

bool name_holds(const BBSENTRY& e, const std::string& search)
{
    return search.empty() || upper(e.name, sizeof e.name).find(search) != std::string::npos;
}

// Every text field ends in a NUL whatever the file held.
void terminate_fields(BBSENTRY& e)
{
    e.name[sizeof e.name - 1] = e.phone[sizeof e.phone - 1] = e.software[sizeof e.software - 1] =
        e.baud[sizeof e.baud - 1] = '\0';
}

bool read_entry(FILE* f, long at, BBSENTRY& e)
{
    if (fseek(f, at, SEEK_SET) != 0 || fread(&e, sizeof e, 1, f) != 1) return false;
    terminate_fields(e);
    return true;
}

bool write_entry(FILE* f, long at, const BBSENTRY& e)
{
    return fseek(f, at, SEEK_SET) == 0 && fwrite(&e, sizeof e, 1, f) == 1 && fflush(f) == 0;
}

// The records the file holds whole; a file that is not a whole number of
// records is reported and its tail left alone (the start-up check offers
// to cut it).
long whole_records_size(FILE* f, const std::string& path)
{
    if (fseek(f, 0, SEEK_END) != 0) return 0;
    long size = ftell(f);
    if (size < 0) return 0;
    if (size % static_cast<long>(sizeof(BBSENTRY)) != 0)
        log_error("%s is not a whole number of %zu-byte records", path.c_str(), sizeof(BBSENTRY));
    return size - size % static_cast<long>(sizeof(BBSENTRY));
}

std::string line_answer(uint16_t prompt, int chars)
{
    print_input_prompt(prompt);
    char line[64] = {};
    input_line(line, static_cast<int16_t>(chars));
    return line;
}

void copy_field(char* field, size_t size, const std::string& text)
{
    memset(field, 0, size);
    memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// Appends msgtmp with its NUL to "bbslist.txt"; the offset it starts at, or
// -1 when it could not be stored.
int32_t store_description()
{
    std::string path = list_path("bbslist.txt");
    if (path.empty()) return -1;
    FILE* f = shared_open(path.c_str(), "r-b");
    if (f == nullptr) f = shared_open(path.c_str(), "wb");
    if (f == nullptr) {
        log_file_error(path.c_str(), 5);
        return -1;
    }
    int32_t offset = -1;
    if (fseek(f, 0, SEEK_END) == 0) {
        long at = ftell(f);
        if (at >= 0 && caller_extras().append_msgtmp(f, MSGTMP_DELETE_NUL) >= 0) offset = static_cast<int32_t>(at);
    }
    if (fclose(f) != 0) offset = -1;
    return offset;
}

// The caller writes the description into msgtmp, starting with the text at
// offset (or none); false when nothing was saved.
bool edit_description(int32_t offset)
{
    if (offset >= 0) {
        std::string path = list_path("bbslist.txt");
        char tmp[DOS_PATH_SIZE];
        FILE* from = path.empty() ? nullptr : shared_open(path.c_str(), "rb");
        FILE* to = nullptr;
        if (from != nullptr && make_path(tmp, "msgtmp", DIR_TEMP) == 0) to = shared_open(tmp, "wb");
        if (from != nullptr && to != nullptr && fseek(from, offset, SEEK_SET) == 0) {
            copy_text_chunk(from, to);
            // The NUL that ends a stored text is not part of the text.
            long end = ftell(to);
            if (end > 0) host_stream_truncate(to, end - 1);
        }
        if (to != nullptr) fclose(to);
        if (from != nullptr) fclose(from);
    }
    // The text loaded into msgtmp is the one being changed: the editor
    // starts from it instead of deleting it.
    return (offset >= 0 ? message_base().edit_message_file(0x10) : message_base().edit_new_message_file(0)) == 0;
}

void pack_bbslist_text()
{
    std::string list = list_path("bbslist");
    std::string text = list_path("bbslist.txt");
    std::string fresh = list_path("bbslist.tx~");
    if (list.empty() || text.empty() || fresh.empty()) return;
    if (is_disk_low(list[0])) {
        log_error("Not enough disk space to pack BBS list text");
        return;
    }
    FILE* records = shared_open(list.c_str(), "r+b");
    if (records == nullptr) return;
    FILE* old = shared_open(text.c_str(), "r+b");
    if (old == nullptr) {
        fclose(records);
        return;
    }
    host_unlink(fresh.c_str());
    FILE* out = shared_open(fresh.c_str(), "wb");
    if (out == nullptr) {
        log_file_error(fresh.c_str(), 5);
        fclose(old);
        fclose(records);
        return;
    }
    // New offsets go to an image of the records that is written only once
    // the new text is complete, so a failure leaves both files as they were.
    long size = whole_records_size(records, list);
    std::vector<BBSENTRY> entries(static_cast<size_t>(size) / sizeof(BBSENTRY));
    bool ok = fseek(records, 0, SEEK_SET) == 0 &&
              fread(entries.data(), sizeof(BBSENTRY), entries.size(), records) == entries.size();
    for (BBSENTRY& e : entries) {
        if (!ok || e.desc_offset < 0) continue;
        long at = ftell(out);
        if (fseek(old, e.desc_offset, SEEK_SET) != 0 || copy_text_chunk(old, out) != 0) {
            e.desc_offset = -1;
            continue;
        }
        e.desc_offset = static_cast<int32_t>(at);
    }
    if (fclose(out) != 0) ok = false;
    if (ok && host_rename(fresh.c_str(), text.c_str()) == 0) {
        if (fseek(records, 0, SEEK_SET) != 0 ||
            fwrite(entries.data(), sizeof(BBSENTRY), entries.size(), records) != entries.size())
            log_error("Unable to rewrite %s after packing its text", list.c_str());
    } else {
        host_unlink(fresh.c_str());
    }
    fclose(old);
    fclose(records);
}

// "bbslist" for listing or browsing; null (logged, prompt 9) when it
// cannot be opened.
FILE* open_list(const std::string& path, const char* mode)
{
    FILE* f = path.empty() ? nullptr : shared_open(path.c_str(), mode);
    if (f == nullptr) {
        log_file_error(path.c_str(), 2);
        print_prompt(PROMPT_READ_ERROR);
    }
    return f;
}

}  // namespace

int show_bbslist_entry(const BBSENTRY& entry, const char* spec)
{
    BBSENTRY e = entry;
    terminate_fields(e);
    char phone[16];
    caller_extras().format_phone(phone, e.phone);
    std::string text = list_path("bbslist.txt");
    char* desc = e.desc_offset >= 0 && !text.empty()
                     ? new_prompt_file_ref(static_cast<uint32_t>(e.desc_offset), text.c_str())
                     : nullptr;
    const char* args[] = {e.name, phone, e.software, e.baud, desc};
    int r = print_named_prompt_data(spec, 5, args);
    if (desc != nullptr) free_prompt_argument(desc);
    return r;
}

int input_bbslist_entry(BBSENTRY& e)
{
    copy_field(e.name, sizeof e.name, line_answer(PROMPT_BBS_NAME, sizeof e.name - 1));
    if (e.name[0] == '\0') return -1;
    copy_field(e.software, sizeof e.software, line_answer(PROMPT_BBS_SOFTWARE, sizeof e.software - 1));
    print_input_prompt(PROMPT_BBS_PHONENO);
    input_phone(e.phone, 0);
    copy_field(e.baud, sizeof e.baud, line_answer(PROMPT_BBS_BAUD, sizeof e.baud - 1));
    e.desc_offset = -1;
    // The description is offered, not forced: an entry without one is a
    // whole record (-1), and so is one made while the message editor is not
    // there. A description begun and not saved adds nothing.
    int more = prompt_yes_no(PROMPT_BBS_MORE_INFO, 2);
    if (more < 0) return -1;
    if (more == 0) return 0;
    int edited = message_base().edit_new_message_file(0);
    if (edited == EDITOR_NOT_AVAILABLE) return 0;
    if (edited != 0) return -1;
    e.desc_offset = store_description();
    return 0;
}

int list_bbslist_command(MENUCMD* command)
{
    std::string path = list_path("bbslist");
    FILE* f = open_list(path, "rb");
    if (f == nullptr) return FEATURE_DONE;
    set_activity(ACT_BBS_LIST);
    out_state.flags &= static_cast<uint16_t>(~OUTF_ABORTED);
    std::string data = command->data;
    std::string search;
    size_t na = data.find("/NA");
    if (na != std::string::npos) {
        data.resize(na);
    } else {
        std::string typed = line_answer(PROMPT_BBS_LIST_SEARCH, SEARCH_CHARS);
        search = upper(typed.c_str(), typed.size());
    }
    reset_paging();
    out_state.flags |= OUTF_MORE_PROMPT | OUTF_NON_STOP_KEEP;
    std::string spec = !data.empty() && data.size() <= MAX_SPEC_CHARS ? data : DEFAULT_SPEC;
    long size = whole_records_size(f, path);
    BBSENTRY e;
    for (long at = 0; at < size && !(out_state.flags & OUTF_ABORTED); at += sizeof e) {
        if (!read_entry(f, at, e)) break;
        if (name_holds(e, search)) show_bbslist_entry(e, spec.c_str());
    }
    fclose(f);
    return FEATURE_DONE;
}

int add_bbslist_command(MENUCMD*)
{
    set_activity(ACT_BBS_ADD);
    BBSENTRY e = {};
    if (input_bbslist_entry(e) != 0 || e.name[0] == '\0' || run_state().session.logged_off) return FEATURE_DONE;
    std::string path = list_path("bbslist");
    FILE* f = path.empty() ? nullptr : shared_open(path.c_str(), "r-b");
    if (f == nullptr && !path.empty()) f = shared_open(path.c_str(), "wb");
    if (f == nullptr) {
        log_file_error(path.c_str(), 5);
        print_prompt(PROMPT_WRITE_ERROR);
        return FEATURE_DONE;
    }
    // A torn record at the end (another program's fault) is overwritten,
    // so the new entry starts on a record boundary.
    long at = whole_records_size(f, path);
    bool ok = write_entry(f, at, e);
    if (fclose(f) != 0) ok = false;
    if (!ok) {
        log_file_error(path.c_str(), 5);
        print_prompt(PROMPT_WRITE_ERROR);
        return FEATURE_DONE;
    }
    log_caller("Added %s to bbs list", e.name);
    return FEATURE_DONE;
}

int browse_bbslist_command(MENUCMD* command)
{
    std::string path = list_path("bbslist");
    FILE* f = open_list(path, "r+b");
    if (f == nullptr) return FEATURE_DONE;
    set_activity(ACT_BBS_BROWSE);
    std::string spec = command->data[0] != '\0' ? command->data : DEFAULT_SPEC;
    const long rec = sizeof(BBSENTRY);
    long size = whole_records_size(f, path);
    long at = 0;
    bool pack = false;
    int letter = 'A';
    while (size > 0 && !run_state().session.logged_off) {
        BBSENTRY e;
        if (!read_entry(f, at, e)) break;
        if (strchr("X+-ADS", letter) != nullptr) show_bbslist_entry(e, spec.c_str());
        letter = prompt_choice(PROMPT_BBS_EDIT, 11, "NPTBX+-ADSQ", 0, 0);
        if (letter < 0) break;
        letter = toupper(letter);
        bool write = false;
        std::string text;
        switch (letter) {
        case 'N':
            text = line_answer(PROMPT_BBS_NAME, sizeof e.name - 1);
            if (!text.empty()) copy_field(e.name, sizeof e.name, text);
            write = true;
            break;
        case 'P':
            print_input_prompt(PROMPT_BBS_PHONENO);
            input_phone(e.phone, 0);
            write = true;
            break;
        case 'T':
            text = line_answer(PROMPT_BBS_SOFTWARE, sizeof e.software - 1);
            if (!text.empty()) copy_field(e.software, sizeof e.software, text);
            write = true;
            break;
        case 'B':
            text = line_answer(PROMPT_BBS_BAUD, sizeof e.baud - 1);
            if (!text.empty()) copy_field(e.baud, sizeof e.baud, text);
            write = true;
            break;
        case 'X':
            if (edit_description(e.desc_offset)) {
                int32_t stored = store_description();
                e.desc_offset = stored;
            }
            write = pack = true;
            break;
        case '+': at = at + rec >= size ? 0 : at + rec; break;
        case '-': at = at - rec < 0 ? size - rec : at - rec; break;
        case 'D': {
            // The records behind the deleted one move up; the last record
            // has none behind it.
            std::vector<uint8_t> tail(static_cast<size_t>(size - at - rec));
            bool ok = tail.empty() ||
                      (fseek(f, at + rec, SEEK_SET) == 0 && fread(tail.data(), 1, tail.size(), f) == tail.size() &&
                       fseek(f, at, SEEK_SET) == 0 && fwrite(tail.data(), 1, tail.size(), f) == tail.size());
            ok = ok && host_stream_truncate(f, size - rec) == 0;
            if (!ok) log_file_error(path.c_str(), 5);
            size -= rec;
            at = 0;
            pack = true;
            break;
        }
        case 'S': {
            text = line_answer(PROMPT_BBS_NAME, SEARCH_CHARS);
            std::string search = upper(text.c_str(), text.size());
            long found = -1;
            BBSENTRY s;
            for (long p = at; found < 0 && p < size && read_entry(f, p, s); p += rec)
                if (name_holds(s, search)) found = p;
            for (long p = 0; found < 0 && p < at && read_entry(f, p, s); p += rec)
                if (name_holds(s, search)) found = p;
            if (found >= 0) at = found;
            break;
        }
        default: break;
        }
        if (letter == 'Q') break;
        if (write && !write_entry(f, at, e)) log_file_error(path.c_str(), 5);
    }
    fclose(f);
    if (pack) pack_bbslist_text();
    return FEATURE_DONE;
}
