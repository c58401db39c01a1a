/*
 * Finds, reads and creates the files of a message area, and keeps the numbered templates from
 * which new area records are made. An area is an index file that begins with its MSGAREA record,
 * with a text file beside it; both paths come from make_msg_area_path, which gives an empty string
 * when it fails. init_msg_area only fills a record in memory, and create_msg_area puts one on
 * disk. Areas are numbered from 0, templates from 1.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "store/logs/logs.h"
#include "store/msgbase/msgbase.h"
#include "store/msgbase/msgbase_internal.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr int16_t AREADEF_KIND_MSG = 0;
constexpr int16_t AREADEF_KIND_FILE = 1;
// Must not exceed sizeof(MSGAREA): the template reader's buffer and the writer's block of zeros
// have that size for both kinds.
constexpr size_t FILE_AREA_RECORD_SIZE = 632;

// Records are read from disk as raw bytes, so each text field is given its end here before
// anything treats it as text.
void force_terminators(MSGAREA* a)
{
    force_text_terminator(a->name);
    force_text_terminator(a->access_sacs);
    force_text_terminator(a->anon1_name);
    force_text_terminator(a->anon2_name);
    force_text_terminator(a->sponsor_alias);
    force_text_terminator(a->to_sponsor);
    force_text_terminator(a->sponsor_sacs);
    force_text_terminator(a->post_sacs);
    force_text_terminator(a->anon_sacs);
    force_text_terminator(a->copy_sacs);
    force_text_terminator(a->private_sacs);
    force_text_terminator(a->read_private_sacs);
    force_text_terminator(a->view_anon_sacs);
    force_text_terminator(a->attach_sacs);
    force_text_terminator(a->crash_sacs);
    force_text_terminator(a->invalid_sacs);
    force_text_terminator(a->origin_line);
    force_text_terminator(a->msg_path);
}

void fill_defaults(MSGAREA* a)
{
    memset(a, 0, sizeof *a);
    a->max_msgs = 300;
    // A char* has lost the size of its array, so the size of sponsor_sacs stands for all seven;
    // these fields must stay equally long. access_sacs, post_sacs and private_sacs are not in the
    // list and stay empty.
    for (char* f : {a->sponsor_sacs, a->anon_sacs, a->copy_sacs, a->read_private_sacs, a->view_anon_sacs,
                    a->attach_sacs, a->crash_sacs})
        set_text_field(f, sizeof a->sponsor_sacs, "ss");
    set_text_field(a->invalid_sacs, "s11'");
    set_text_field(a->anon1_name, "Anonymous");
    set_text_field(a->sponsor_alias, "The Sponsor");
    char sysop[sizeof a->to_sponsor];
    get_text_field(sysop, sizeof sysop, run_state().config.sysop_name);
    set_text_field(a->to_sponsor, sysop);
    a->flags = static_cast<uint16_t>(1u << MSGAREA_AUTO_KILL_SENT_SHIFT);
    // Zero is a valid area number, so the cleared value would name area 0.
    a->reply_area = -1;
}

}  // namespace

bool valid_msg_area(int16_t number) { return number >= 0 && number <= MSG_AREA_MAX; }

// Both conversions must succeed, so a dot and at least one character after it are required:
// "12.idx" gives 12, while "12" and "12." give -1. The extension itself is not checked.
int area_of_file_name(const char* name)
{
    int n = -1;
    char tail = 0;
    if (sscanf(name, "%d.%c", &n, &tail) != 2 || n < 0 || n > MSG_AREA_MAX) return -1;
    return n;
}

void make_msg_area_path(char* out, int16_t area, int16_t kind)
{
    // Indexed by kind, so the order must match the MSGPATH_ constants. The two "*" patterns take
    // no number and ignore area.
    static const char* const FORMATS[] = {"%d.idx", "%d.dta", "*.idx",  "*.dta", "%d.lr",
                                          "%d.idn", "%d.dtn", "%d.lrn", "%d.atn"};
    out[0] = '\0';
    if (kind < 0 || kind >= static_cast<int16_t>(sizeof FORMATS / sizeof FORMATS[0])) return;
    char name[16];
    snprintf(name, sizeof name, FORMATS[kind], area);
    if (make_path(out, MSG_PATH_SIZE, name, DIR_MSGBASE) != 0) out[0] = '\0';
}

int16_t read_msg_area(MSGAREA* area, int16_t number)
{
    if (!valid_msg_area(number)) return -1;
    char path[MSG_PATH_SIZE];
    make_msg_area_path(path, number, MSGPATH_IDX);
    int fd = path[0] ? host_open(path, O_RDONLY, 0) : -1;
    if (fd < 0) return -1;
    // Read into a local first, so the caller's record stays unchanged when the file is too short.
    MSGAREA in;
    ssize_t got = pread(fd, &in, sizeof in, 0);
    close(fd);
    if (got != static_cast<ssize_t>(sizeof in)) {
        log_error("Message area file %s is shorter than its area record", path);
        return -1;
    }
    *area = in;
    force_terminators(area);
    return 0;
}

// On failure out is left as it was, so the caller must give it a value beforehand. It needs room
// for the whole name field.
void get_msg_area_name(char* out, int16_t number)
{
    MSGAREA a;
    if (read_msg_area(&a, number) != 0) return;
    get_text_field(out, sizeof a.name, a.name);
}

// The templates' file of a kind and its record size; false for a bad kind.
bool area_default_file(int16_t kind, char* path, size_t* size)
{
    if (kind != AREADEF_KIND_MSG && kind != AREADEF_KIND_FILE) return false;
    *size = kind == AREADEF_KIND_MSG ? sizeof(MSGAREA) : FILE_AREA_RECORD_SIZE;
    const char* name = kind == AREADEF_KIND_MSG ? "defaults.msg" : "defaults.fil";
    return make_path(path, MSG_PATH_SIZE, name, kind == AREADEF_KIND_MSG ? DIR_MSGBASE : DIR_FILEBASE) == 0;
}

// Returns 1 on failure, where write_area_default returns -1. The record must have room for the
// size belonging to its kind.
int16_t read_area_default(int16_t number, int16_t kind, void* record)
{
    char path[MSG_PATH_SIZE];
    size_t size = 0;
    if (number < 1 || number > MSG_AREA_MAX || !area_default_file(kind, path, &size)) return 1;
    int fd = host_open(path, O_RDONLY, 0);
    if (fd < 0) return 1;
    unsigned char buf[sizeof(MSGAREA)];
    // Template 1 lies at offset 0; template 3 of the file kind lies at 2 x 632 = 1264.
    bool ok = read_at(fd, buf, size, static_cast<int64_t>(number - 1) * static_cast<int64_t>(size));
    close(fd);
    if (!ok) return 1;
    memcpy(record, buf, size);
    return 0;
}

int16_t write_area_default(int16_t number, int16_t kind, const void* record)
{
    char path[MSG_PATH_SIZE];
    size_t size = 0;
    if (number < 1 || number > MSG_AREA_MAX || !area_default_file(kind, path, &size)) return -1;
    int fd = host_open(path, O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
        log_host_failure("write_area_default");
        return -1;
    }
    struct stat st;
    int64_t slot = static_cast<int64_t>(number - 1) * static_cast<int64_t>(size);
    bool ok = fstat(fd, &st) == 0;
    static const unsigned char ZEROS[sizeof(MSGAREA)] = {};
    // Fills the gap before the slot with zero records, starting at the last whole record so that a
    // partial tail is overwritten. With 632-byte records, a 700-byte file and template 4, zeros go
    // to 632 and 1264 and the record to 1896.
    for (int64_t at = ok ? st.st_size - st.st_size % static_cast<int64_t>(size) : slot; ok && at < slot;
         at += static_cast<int64_t>(size))
        ok = write_at(fd, ZEROS, size, at);
    ok = ok && write_at(fd, record, size, slot);
    if (!ok) log_host_failure("write_area_default");
    close(fd);
    return ok ? 0 : -1;
}

void init_msg_area(MSGAREA* area, int16_t number, int16_t templ)
{
    // The old name is saved before fill_defaults clears the record, so the name field must already
    // hold valid text on entry.
    char old_name[sizeof area->name];
    get_text_field(old_name, sizeof old_name, area->name);
    bool with_template = templ >= 1 && templ <= MSG_AREA_MAX;
    fill_defaults(area);
    if (with_template) {
        MSGAREA t;
        // When the template cannot be read, the values from fill_defaults stay in place.
        if (read_area_default(templ, AREADEF_KIND_MSG, &t) == 0) *area = t;
        force_terminators(area);
    }
    char name[sizeof area->name];
    // The template's own name never survives. With a template, a named area keeps its old name;
    // otherwise 5 gives "Message Base #5" and -3 gives "Message Default #3".
    if (with_template && old_name[0] != '\0' && number >= 0)
        snprintf(name, sizeof name, "%s", old_name);
    else if (number < 0)
        snprintf(name, sizeof name, "Message Default #%d", -number);
    else
        snprintf(name, sizeof name, "Message Base #%u", static_cast<unsigned>(number));
    set_text_field(area->name, name);
}

int create_msg_area(int16_t number, const MSGAREA* record)
{
    if (!valid_msg_area(number)) return MSG_NO_AREA;
    char idx[MSG_PATH_SIZE], dta[MSG_PATH_SIZE], new_idx[MSG_PATH_SIZE], new_dta[MSG_PATH_SIZE];
    make_msg_area_path(idx, number, MSGPATH_IDX);
    make_msg_area_path(dta, number, MSGPATH_DTA);
    make_msg_area_path(new_idx, number, MSGPATH_NEW_IDX);
    make_msg_area_path(new_dta, number, MSGPATH_NEW_DTA);
    if (!idx[0]) return MSG_NO_AREA;
    if (host_exists(idx)) {
        log_error("Message area %d exists already", number);
        return MSG_REFUSED;
    }
    MSGAREA r = *record;
    // The new index holds no headers, and check_index compares msg_count with the number of
    // headers it finds.
    r.msg_count = 0;
    r.last_number = 0;
    if (!write_new_file(new_dta, nullptr, 0) || !write_new_file(new_idx, &r, sizeof r)) return MSG_IO_ERROR;
    // The index goes last because its presence is what makes the area exist: after a stop between
    // the two renames, lock_area_index still reports MSG_NO_AREA.
    if (host_rename(new_dta, dta) != 0 || host_rename(new_idx, idx) != 0) {
        log_host_failure("create_msg_area");
        return MSG_IO_ERROR;
    }
    return MSG_OK;
}
