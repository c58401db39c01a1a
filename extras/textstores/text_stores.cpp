#include "extras/textstores/text_stores.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "extras/textfiles/text_files.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/host/liveness_lock.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/message_base.h"
#include "session/users/users.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/record_file.h"
#include "store/records/runstate.h"

namespace {

struct TEXTSTORE {
    const char* file;
    size_t offset_field;  // offset of the u32 field in USERREC
    uint16_t saved_prompt;
};

// In save_stored_text's order.
constexpr TEXTSTORE STORES[] = {
    {"signs", offsetof(USERREC, sig_offset), PROMPT_SIG_SAVED},
    {"anns", offsetof(USERREC, ann_offset), PROMPT_ANN_SAVED},
    {"resumes", offsetof(USERREC, resume_offset), PROMPT_RES_SAVED},
    {"rsigns", offsetof(USERREC, rsig_offset), PROMPT_SIG_SAVED},
};
constexpr int STORE_COUNT = 4;
constexpr uint32_t NO_TEXT = 0xFFFFFFFFu;
// A stored text longer than this is cut when read (a store without its
// NUL would otherwise be read to its end for every text).
constexpr size_t TEXT_MAX = 1u << 20;
constexpr int NAME_INPUT = 36;
constexpr int TMP_NAME_MAX = 999;
// A pack holds the store's lock while it reads the whole user file and
// copies the whole store: it is waited for as long as a pack of the user
// file is (ms), looking again every STORE_POLL_MS.
constexpr int STORE_WAIT_MS = 120000;
constexpr int STORE_POLL_MS = 20;

// The record is packed: its fields are read and written byte by byte.
uint32_t offset_of(const USERREC& u, int kind)
{
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const char*>(&u) + STORES[kind].offset_field, sizeof v);
    return v;
}
void set_offset(USERREC& u, int kind, uint32_t v)
{
    std::memcpy(reinterpret_cast<char*>(&u) + STORES[kind].offset_field, &v, sizeof v);
}

// An offset that points at a text: above 0 and not negative as a signed
// 32-bit value.
bool has_text(uint32_t offset) { return offset > 0 && offset <= static_cast<uint32_t>(INT32_MAX); }

// The store's lock, held while it is appended to, cleared or packed.
class STORELOCK {
public:
    explicit STORELOCK(int kind)
    {
        char store[DOS_PATH_SIZE];
        if (make_text_store_path(store, kind) != 0) return;
        char path[DOS_PATH_SIZE + 8];
        snprintf(path, sizeof path, "%s.lck", store);
        int r = host_wait_lock(path, &fd, STORE_WAIT_MS, STORE_POLL_MS);
        if (r != HOSTLOCK_TAKEN && r != HOSTLOCK_TAKEN_STALE) {
            fd = -1;
            log_error("Unable to lock %s", path);
        }
    }
    STORELOCK(const STORELOCK&) = delete;
    STORELOCK& operator=(const STORELOCK&) = delete;
    // The lock file stays, so that every node locks the same file.
    ~STORELOCK()
    {
        if (fd >= 0) host_release_lock(fd, nullptr);
    }
    bool taken() const { return fd >= 0; }

private:
    int fd = -1;
};

// The text at offset of the open store, up to its NUL or the end.
bool read_text_at(FILE* f, uint32_t offset, std::string* text)
{
    text->clear();
    if (!has_text(offset) || fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return false;
    int c;
    while ((c = fgetc(f)) != EOF && c != 0 && text->size() < TEXT_MAX) text->push_back(static_cast<char>(c));
    return c != EOF || !text->empty();
}

int find_free_tmp(char* path)
{
    for (int n = 1; n <= TMP_NAME_MAX; ++n) {
        char name[16];
        snprintf(name, sizeof name, "%d.tmp", n);
        if (make_path(path, DOS_PATH_SIZE, name, DIR_TEMP) != 0) return -1;
        if (!host_exists(path)) return n;
    }
    return -1;
}

// The lines of the text into msgtmp; each run of lines starting with 0x01
// into a file n.tmp of its own, replaced by one line 0x01 n.
void write_for_editing(const std::string& text, FILE* msgtmp)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    for (size_t i = 0; i < lines.size();) {
        if (lines[i].empty() || lines[i][0] != '\x01') {
            fprintf(msgtmp, "%s\n", lines[i++].c_str());
            continue;
        }
        size_t run_end = i;
        while (run_end < lines.size() && !lines[run_end].empty() && lines[run_end][0] == '\x01') ++run_end;
        char path[DOS_PATH_SIZE];
        int n = find_free_tmp(path);
        FILE* run = n > 0 ? shared_open(path, "wb") : nullptr;
        if (run == nullptr) {
            for (; i < run_end; ++i) fprintf(msgtmp, "%s\n", lines[i].c_str());
            continue;
        }
        for (; i < run_end; ++i) fprintf(run, "%s\n", lines[i].c_str());
        fclose(run);
        fprintf(msgtmp, "\x01%d\n", n);
    }
}

bool msgtmp_path(char* path) { return make_path(path, DOS_PATH_SIZE, "msgtmp", DIR_TEMP) == 0; }

// False (and logged) when the record could not be written.
bool write_record(long index, const USERREC& u)
{
    if (index < 0 || (u.flags & USERF_GUEST)) return true;
    RECFILE uf{};
    if (open_user_file(&uf, "r+b") != REC_OK) {
        log_error("Unable to open the user file to record a stored text");
        return false;
    }
    bool written = recfile_write(&uf, index, &u) == REC_OK;
    if (!written) log_file_error(uf.path, errno ? errno : EIO);
    close_user_file(&uf);
    return written;
}

// The caller's own record follows a change made to the file.
bool is_caller(const USERREC& u)
{
    const USERREC& me = run_state().session.user;
    return me.alias[0] != 0 && memcmp(u.alias, me.alias, sizeof u.alias) == 0;
}

}  // namespace

int make_text_store_path(char* out, int kind)
{
    if (kind < 0 || kind >= STORE_COUNT) return -1;
    return make_path(out, DOS_PATH_SIZE, STORES[kind].file, DIR_SYSTEM) == 0 ? 0 : -1;
}

int edit_stored_text(int32_t offset, const char* store_path)
{
    char tmp[DOS_PATH_SIZE];
    if (!msgtmp_path(tmp)) return 0;
    FILE* store = offset > 0 ? shared_open(store_path, "rb") : nullptr;
    if (store != nullptr) {
        std::string text;
        read_text_at(store, static_cast<uint32_t>(offset), &text);
        fclose(store);
        FILE* to = shared_open(tmp, "wb");
        if (to == nullptr) {
            out_printf("File error\n");
            return 0;
        }
        write_for_editing(text, to);
        fclose(to);
    } else {
        host_unlink(tmp);
    }
    // Only a text the editor saved counts: without an editor msgtmp still
    // holds the old text, which must not come back as a new version.
    return message_base().edit_message_file(0x10) == 0 && host_exists(tmp) ? 1 : 0;
}

void save_stored_text(USERREC* user, int kind, long index)
{
    if (kind < 0 || kind >= STORE_COUNT) return;
    if (user->flags & USERF_GUEST) {
        print_prompt(PROMPT_BAD_GUEST_FUNCTION);
        return;
    }
    char path[DOS_PATH_SIZE];
    if (make_text_store_path(path, kind) != 0) return;
    uint32_t old = offset_of(*user, kind);
    if (edit_stored_text(has_text(old) ? static_cast<int32_t>(old) : -1, path) == 0) return;
    char tmp[DOS_PATH_SIZE];
    STORELOCK lock(kind);
    FILE* f = lock.taken() ? shared_open(path, "r+b") : nullptr;
    if (f == nullptr && lock.taken() && !host_exists(path)) {
        f = shared_open(path, "wb");
        // The filler byte keeps every text off offset 0, which means none.
        if (f != nullptr && fputc(path[0], f) == EOF) {
            fclose(f);
            f = nullptr;
        }
    }
    if (f == nullptr) {
        out_printf("File error\n");
        log_file_error(path, errno ? errno : EIO);
        if (msgtmp_path(tmp)) host_unlink(tmp);
        return;
    }
    uint32_t fresh = NO_TEXT;
    if (fseek(f, 0, SEEK_END) == 0) {
        long at = ftell(f);
        if (at > 0 && at < INT32_MAX && append_msgtmp(f, MSGTMP_DELETE_NUL) == 0) fresh = static_cast<uint32_t>(at);
    }
    if (fclose(f) != 0) fresh = NO_TEXT;
    if (msgtmp_path(tmp)) host_unlink(tmp);
    set_offset(*user, kind, fresh);
    // The text counts as saved only once the record points to it.
    if (!write_record(index, *user)) {
        out_printf("File error\n");
        return;
    }
    if (fresh != NO_TEXT) print_prompt(STORES[kind].saved_prompt);
}

int read_stored_text(int kind, uint32_t offset, std::string* text)
{
    char path[DOS_PATH_SIZE];
    if (!has_text(offset) || make_text_store_path(path, kind) != 0) return -1;
    FILE* f = shared_open(path, "rb");
    if (f == nullptr) return -1;
    bool ok = read_text_at(f, offset, text);
    fclose(f);
    return ok ? 0 : -1;
}

void clear_text_store(int16_t kind)
{
    // 1 announcements, 2 signatures, 3 resumes, 4 real-name signatures.
    static constexpr int STORE_OF[] = {TEXT_ANNOUNCEMENT, TEXT_SIGNATURE, TEXT_RESUME, TEXT_REAL_NAME_SIGNATURE};
    if (kind < 1 || kind > STORE_COUNT) return;
    int store = STORE_OF[kind - 1];
    char path[DOS_PATH_SIZE];
    if (make_text_store_path(path, store) != 0) return;
    STORELOCK lock(store);
    if (!lock.taken()) return;
    RECFILE uf{};
    if (open_user_file(&uf, "r+b") == REC_OK) {
        long count = recfile_count(&uf);
        for (long i = 0; i < count; ++i) {
            USERREC u{};
            if (recfile_read(&uf, i, &u) != REC_OK) break;
            if (offset_of(u, store) == 0) continue;
            set_offset(u, store, 0);
            if (recfile_write(&uf, i, &u) != REC_OK) log_file_error(uf.path, errno ? errno : EIO);
        }
        close_user_file(&uf);
    }
    set_offset(run_state().session.user, store, 0);
    host_unlink(path);
    refind_user_records();
    print_prompt(PROMPT_DELETED);
}

void pack_text_store(int16_t kind)
{
    // 1 signatures, 2 announcements, 3 resumes, 4 real-name signatures.
    if (kind < 1 || kind > STORE_COUNT) return;
    int store = kind - 1;
    char path[DOS_PATH_SIZE];
    if (make_text_store_path(path, store) != 0) return;
    if (is_disk_low(path[0])) {
        log_error("Not enough disk space to pack %s", path);
        return;
    }
    STORELOCK lock(store);
    if (!lock.taken()) return;
    char fresh_path[DOS_PATH_SIZE];
    if (make_path(fresh_path, "packit.dft", DIR_SYSTEM) != 0) return;
    FILE* old = shared_open(path, "rb");
    if (old == nullptr) return;
    host_unlink(fresh_path);
    FILE* fresh = shared_open(fresh_path, "wb");
    if (fresh == nullptr || fputc(path[0], fresh) == EOF) {
        log_file_error(fresh_path, errno ? errno : EIO);
        if (fresh != nullptr) fclose(fresh);
        host_unlink(fresh_path);
        fclose(old);
        return;
    }
    // The new offsets are worked out on the new store first; the records
    // change only once it is whole and in place, so a failure leaves both
    // the store and the records as they were.
    struct MOVE {
        long index;
        uint32_t from;
        uint32_t to;
    };
    std::vector<MOVE> moves;
    bool ok = true;
    RECFILE uf{};
    if (open_user_file(&uf, "rb") == REC_OK) {
        long count = recfile_count(&uf);
        for (long i = 0; i < count && ok; ++i) {
            USERREC u{};
            if (recfile_read(&uf, i, &u) != REC_OK) break;
            uint32_t from = offset_of(u, store);
            if (!has_text(from)) continue;
            std::string text;
            uint32_t to = 0;
            if (read_text_at(old, from, &text)) {
                long at = ftell(fresh);
                if (at <= 0 || at >= INT32_MAX || fwrite(text.data(), 1, text.size(), fresh) != text.size() ||
                    fputc(0, fresh) == EOF)
                    ok = false;
                to = static_cast<uint32_t>(at);
            }
            moves.push_back({i, from, to});
        }
        close_user_file(&uf);
    }
    fclose(old);
    if (fclose(fresh) != 0) ok = false;
    if (!ok || host_rename(fresh_path, path) != 0) {
        log_file_error(fresh_path, errno ? errno : EIO);
        host_unlink(fresh_path);
        return;
    }
    if (open_user_file(&uf, "r+b") == REC_OK) {
        for (const MOVE& m : moves) {
            USERREC u{};
            if (recfile_read(&uf, m.index, &u) != REC_OK || offset_of(u, store) != m.from) continue;
            set_offset(u, store, m.to);
            if (recfile_write(&uf, m.index, &u) != REC_OK) log_file_error(uf.path, errno ? errno : EIO);
            if (is_caller(u)) set_offset(run_state().session.user, store, m.to);
        }
        close_user_file(&uf);
    }
    refind_user_records();
}

void view_user_resume()
{
    print_prompt(PROMPT_RES_USERNAME);
    char name[NAME_INPUT + 1] = {};
    input_line(name, NAME_INPUT);
    if (name[0] == 0 || run_state().session.logged_off) return;
    USERREC u{};
    if (find_user_by_name(name, &u, USERKEY_BOTH) < 0 || (u.flags & USERF_DELETED)) return;
    std::string text;
    if (read_stored_text(TEXT_RESUME, u.resume_offset, &text) != 0) return;
    begin_list_output();
    size_t at = 0;
    while (at < text.size() && !(out_state.flags & OUTF_ABORTED) && !run_state().session.logged_off) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Text the user stored never runs as display codes; its colours show.
        out_stored_text(line.c_str());
        out_printf("\n");
        at = end + 1;
    }
    out_state.flags &= static_cast<uint16_t>(~OUTF_ABORTED);
}

std::string caller_stored_signature(int real_name)
{
    int kind = real_name ? TEXT_REAL_NAME_SIGNATURE : TEXT_SIGNATURE;
    std::string text;
    if (read_stored_text(kind, offset_of(run_state().session.user, kind), &text) != 0) text.clear();
    return text;
}
