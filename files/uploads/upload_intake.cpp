// Menu command 406: receiving a caller's files into a file area (or into a
// directory the sysop names) and the work done on each received file.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "files/archive/archive_work.h"
#include "files/areas/area_records.h"
#include "files/protocols/protocols.h"
#include "files/tempdir/temp_dir.h"
#include "files/uploads/uploads.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/terminal/terminal.h"
#include "platform/textconv/textconv.h"
#include "session/dispatch/dispatch.h"
#include "session/menufiles/menu_files.h"
#include "session/prompts/prompt_output.h"
#include "session/sacs/sacs.h"
#include "session/users/users.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/record_file.h"
#include "store/records/runstate.h"

namespace {

constexpr int16_t FILE_NAME_CHARS = 15;
constexpr int16_t DIR_CHARS = 65;
constexpr int16_t GUEST_REFUSED = -100;
// An outside protocol that failed: the caller has been told already.
constexpr int16_t PROTOCOL_FAILED = -50;
constexpr const char* CHECK_ALL_WORD = "/CHKALL";

struct RECEIVED {
    RECVFILE* list = nullptr;
    int16_t code = 0;  // negative: refused or failed, nothing to process
};

char drive_of(const char* path) { return path[0] != '\0' && path[1] == ':' ? path[0] : get_current_drive(); }

// The caller's default protocol when it still serves, else the caller's
// choice; false when none.
bool choose_protocol(PROTOCOL* p)
{
    USERREC& u = run_state().session.user;
    if (u.protocol != 0 && select_protocol(static_cast<int16_t>(-static_cast<int16_t>(u.protocol)), p) == 0)
        return true;
    u.protocol = 0;
    return select_protocol(PROTOSEL_UPLOAD, p) == 0;
}

// The one name a protocol without file names of its own is told to use: a
// bare name (prompt 188 otherwise). Empty when the caller gives none.
std::string ask_plain_name()
{
    print_input_prompt(PROMPT_DOWNLOAD_FNAME);
    char name[FILE_NAME_CHARS + 1] = "";
    input_line(name, FILE_NAME_CHARS);
    if (name[0] == '\0' || run_state().session.logged_off) return "";
    if (!is_safe_file_name(name)) {
        print_prompt(PROMPT_UPLOAD_FILENAME);
        return "";
    }
    return upper_case(name);
}

// Receives into the node's temporary directory with the protocol; name is
// the one file of a protocol without names (else empty).
RECEIVED receive_into_temp(PROTOCOL* p, int16_t internal, const std::string& name)
{
    RECEIVED r;
    if (run_state().session.user.flags & USERF_GUEST) {
        r.code = GUEST_REFUSED;
        return r;
    }
    char path[DOS_PATH_SIZE] = "";
    if (!name.empty() && make_path(path, name.c_str(), DIR_TEMP) != 0) {
        r.code = -1;
        return r;
    }
    if (internal > 0) {
        receive_internal(&r.list, static_cast<int16_t>(internal - 1), name.empty() ? nullptr : path, p->name);
        return r;
    }
    r.code = run_protocol(p, name.c_str(), 0);
    if (r.code < 0 || scan_received_files(p, r.code, &r.list) != 0) {
        if (!run_state().session.logged_off) report_protocol_failure(p, 0, r.code, 0);
        free_received_files(&r.list);
        r.code = PROTOCOL_FAILED;
    }
    return r;
}

// Prompt 315 or 9 for a refused or failed receive; true when there is
// something to process.
bool received_something(RECEIVED& r)
{
    if (r.code == PROTOCOL_FAILED) return false;
    if (r.code < 0) {
        print_prompt(r.code <= GUEST_REFUSED ? PROMPT_BAD_GUEST_FUNCTION : PROMPT_READ_ERROR);
        free_received_files(&r.list);
        return false;
    }
    return r.list != nullptr;
}

bool is_duplicate(const char* name, const FILEAREA* area, int16_t number, int16_t check_all)
{
    if (find_entry_in_area(name, area, 0, number) != 0) return true;
    return check_all && find_file_in_all_areas(name) != 0;
}

std::string area_dir(const FILEAREA& area)
{
    std::string dir = area.upload_path;
    while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    return dir;
}

// A refused upload is kept aside (or deleted as upload.ctl says), in both
// logs with why.
void keep_as_failed(const char* at, const RECVFILE& r, const FILEAREA* area, const char* word, const char* why)
{
    char kept[DOS_PATH_SIZE];
    set_aside_failed_upload(at, area, kept);
    log_caller("Uploaded %s, %u cps - %s, %s%s", r.name, r.cps, word, kept[0] ? "kept in " : "deleted", kept);
    log_error("Upload %s %s; %s%s", r.name, why, kept[0] ? "kept in " : "deleted", kept);
}

// Where a received file lies: the holding place, or the temporary
// directory when it could not be moved there. false when neither holds it.
bool received_at(const char* name, char* at)
{
    if (held_upload_path(name, at) == 0) return true;
    return make_path(at, DOS_PATH_SIZE, name, DIR_TEMP) == 0 && host_exists(at) == 1;
}

// The received files that are still in the temporary directory go to the
// holding place before anything else happens: an editor that is left, or
// the next call, empties the temporary directory.
void hold_received(const RECVFILE* list)
{
    char hold[DOS_PATH_SIZE], temp_dir[DOS_PATH_SIZE], at[DOS_PATH_SIZE];
    if (received_hold_dir(hold, true) != 0 || make_path(temp_dir, "", DIR_TEMP) != 0) return;
    for (const RECVFILE* r = list; r != nullptr; r = r->next) {
        if (!plain_file_name(r->name) || held_upload_path(r->name, at) == 0) continue;
        if (make_path(at, r->name, DIR_TEMP) != 0 || host_exists(at) != 1) continue;
        if (move_file_to_dir(r->name, temp_dir, hold, 1, 1) != MOVE_DONE)
            log_error("Received %s stays in the temporary directory: it could not be moved to %s", r->name, hold);
    }
}

std::string dir_part(const char* path)
{
    std::string d = path;
    size_t cut = d.rfind('\\');
    return cut == std::string::npos ? std::string() : d.substr(0, cut + 1);
}

// One received file into the area: 1 listed and credited, 0 refused (a
// duplicate, a failed test or unpack, a list that could not be written:
// kept as failed) or not there (an unsafe name).
int16_t upload_to_area(const RECVFILE& r, const FILEAREA* area, int16_t number, int16_t check_all)
{
    const char* name = r.name;
    char at[DOS_PATH_SIZE];
    if (!plain_file_name(name) || !received_at(name, at)) {
        print_prompt_fmt(PROMPT_DUPLICATE_FILENAME, "%s", name);
        return 0;
    }
    std::string dir = area_dir(*area);
    // No upload replaces or makes a file of the board's own, whatever the
    // area's directory is.
    if (is_board_file(dir.c_str(), name)) {
        print_prompt(PROMPT_UPLOAD_FILENAME);
        keep_as_failed(at, r, area, "Refused", "would be a file of the board's own");
        return 0;
    }
    if (is_duplicate(name, area, number, check_all)) {
        print_prompt_fmt(PROMPT_DUPLICATE_FILENAME, "%s", name);
        keep_as_failed(at, r, area, "Duplicate", "is a duplicate");
        return 0;
    }
    // The test runs before the file enters the area's directory, so a file
    // that fails it is never there for anyone to find.
    print_prompt_fmt(PROMPT_TESTING_VALIDITY, "%s", name);
    uint8_t status = FSTATUS_UNTESTED;
    const char* word = "Non-Determinate";
    switch (test_uploaded_archive(at)) {
    case 0:
        print_prompt_fmt(PROMPT_ARCHIVE_BAD, "%s", name);
        keep_as_failed(at, r, area, "Bad", "failed its archive test");
        return 0;
    case 1:
        status = FSTATUS_TESTED_GOOD;
        word = "Ok";
        break;
    default: print_prompt_fmt(PROMPT_NOT_AN_ARCHIVE, "%s", name); break;
    }
    FILEENTRY e;
    memset(&e, 0, sizeof e);
    e.ext_desc_offset = -1;
    e.flags = static_cast<uint8_t>(status << FILEENTRY_STATUS_SHIFT);
    set_text_field(e.path, at);
    if (status == FSTATUS_TESTED_GOOD) {
        // The area's description file is held while the archive's own
        // description is appended, so two nodes never write it at once.
        char inf[AREA_PATH_MAX];
        make_file_area_path(inf, number, FAPATH_INF);
        FILE* held = shared_open(inf, "r-b");
        int16_t described = 0;
        if (held != nullptr) {
            described = describe_from_archive(&e, number);
            fclose(held);
        }
        // An archive whose unpack is refused (a member leaving the
        // directory, a link, the caps) is no good archive either.
        if (described < 0) {
            print_prompt_fmt(PROMPT_ARCHIVE_BAD, "%s", name);
            keep_as_failed(at, r, area, "Bad", "was refused when unpacked");
            return 0;
        }
        print_prompt_fmt(PROMPT_ARCHIVE_OK, "%s", name);
    }
    // The entry is made while the file still waits in the holding place;
    // it enters the area's directory once it is listed.
    if (make_file_entry_at(name, area, &e, number, ENTRY_BY_CALLER, at) != 0) {
        keep_as_failed(at, r, area, "Not listed", "could not be listed");
        return 0;
    }
    if (move_upload_to_dir(name, dir_part(at).c_str(), dir.c_str()) != MOVE_DONE) {
        keep_as_failed(at, r, area, "Not moved", "was listed but could not be moved into its area");
        return 0;
    }
    log_caller("Uploaded %s, %u cps - %s", name, r.cps, word);
    SESSION& s = run_state().session;
    s.user.uploads = static_cast<uint16_t>(s.user.uploads + 1);
    s.mode |= MODE_UPLOADED;
    if (e.size >= 0) s.user.kb_up += static_cast<uint32_t>(e.size) / 1024;
    return 1;
}

// The uploader's record with the credit of the files just taken. A caller
// who hung up during the intake was logged off (and saved) before the
// later files were listed and credited: the record is written once more.
void save_uploader(uint16_t index)
{
    SESSION& s = run_state().session;
    if (s.record_index != NO_USER_INDEX || index == NO_USER_INDEX) {
        save_user(0);
        return;
    }
    s.record_index = index;
    save_user(1);
    s.record_index = NO_USER_INDEX;
}

int16_t upload_to_area_command(const char* options)
{
    set_activity(ACT_UPLOAD);
    int16_t check_all =
        (strstr(options, CHECK_ALL_WORD) != nullptr || (run_state().config.flags2 & CFGF2_CHECK_ALL_AREAS) != 0) ? 1
                                                                                                                 : 0;
    FILEAREA area;
    int16_t number = -1;
    if (!may_upload_to_area(get_area_from_options(options, &area, &number) != 0, area)) return 0;
    char temp_dir[DOS_PATH_SIZE];
    if (make_path(temp_dir, "", DIR_TEMP) != 0) return 0;
    std::string dir = area_dir(area);
    if (is_disk_low(drive_of(temp_dir)) || is_disk_low(drive_of(dir.c_str()))) {
        print_prompt(PROMPT_DISK_FULL);
        return 0;
    }
    uint32_t free_bytes = std::min(disk_free_bytes(drive_of(temp_dir)), disk_free_bytes(drive_of(dir.c_str())));
    // In KB, as the shipped prompt says; given as data item 0 ("/DATA0").
    std::string kb = std::to_string(free_bytes / 1024);
    const char* items[] = {kb.c_str()};
    print_prompt_data(PROMPT_FILE_DRIVE_SPACE, 1, items);
    clear_temp_dir();

    PROTOCOL p;
    if (!choose_protocol(&p)) return 0;
    int16_t internal = set_internal_type(&p);
    std::string name;
    if (p.type == PROTO_PLAIN) {
        name = ask_plain_name();
        if (name.empty()) return 0;
        if (is_board_file(dir.c_str(), name.c_str())) {
            log_caller("Upload %s refused: a file of the board's own", name.c_str());
            print_prompt(PROMPT_UPLOAD_FILENAME);
            return 0;
        }
        if (is_duplicate(name.c_str(), &area, number, check_all)) {
            print_prompt_fmt(PROMPT_DUPLICATE_FILENAME, "%s", name.c_str());
            return 0;
        }
    }
    time_t start = host_now();
    // Each file leaves the temporary directory for the holding place as
    // soon as it is whole, so a node that stops after the transfer still
    // has it when it starts again.
    char hold[DOS_PATH_SIZE];
    bool holding = begin_intake(number, check_all) == 0 && received_hold_dir(hold, true) == 0;
    if (holding) set_received_files_dir(hold);
    RECEIVED r = receive_into_temp(&p, internal, name);
    set_received_files_dir(nullptr);
    if (!received_something(r)) {
        end_intake();
        return 0;
    }
    print_prompt(PROMPT_SUCCESFUL_UPLOAD);
    uint16_t uploader = run_state().session.record_index;
    process_received_files(r.list, &area, number, check_all, 0);
    give_upload_time_back(static_cast<int32_t>(host_now() - start), &area);
    save_uploader(uploader);
    return 1;
}

// The directory road: the received files go into a directory, without
// entries, tests or credit.
int16_t upload_to_dir_command(const char* options)
{
    std::string target;
    if (options[0] == '?') {
        // A typed host path is the sysop's alone.
        if (!is_cosysop()) {
            print_prompt(PROMPT_NO_UPLOAD_ACCESS);
            return 0;
        }
        out_printf("Enter path:");
        char text[DIR_CHARS + 1] = "";
        input_line(text, DIR_CHARS);
        if (text[0] == '\0' || run_state().session.logged_off) return 0;
        target = text;
        if (target.back() != '\\') target += '\\';
    } else {
        target = options;
    }
    PROTOCOL p;
    if (!choose_protocol(&p)) return 0;
    int16_t internal = set_internal_type(&p);
    if (is_disk_low(drive_of(target.c_str()))) {
        print_prompt(PROMPT_DISK_FULL);
        return 0;
    }
    size_t cut = target.rfind('\\');
    std::string dir = target.substr(0, cut + 1);
    std::string name = target.substr(cut + 1);
    if (p.type == PROTO_PLAIN && name.empty()) {
        name = ask_plain_name();
        if (name.empty()) return 0;
    }
    if (p.type != PROTO_PLAIN) name.clear();
    char check[DOS_PATH_SIZE];
    set_text_field(check, dir.c_str());
    if (check_dir_exists(check) != 1) {
        print_prompt(PROMPT_WRITE_ERROR);
        return 0;
    }
    if ((run_state().session.mode & MODE_LOCAL) && internal > 0) return 0;
    RECEIVED r = receive_into_temp(&p, internal, name);
    if (!received_something(r)) return 0;
    char temp_dir[DOS_PATH_SIZE];
    make_path(temp_dir, "", DIR_TEMP);
    for (RECVFILE* f = r.list; f != nullptr; f = f->next) {
        // The directory is the sysop's choice (message attachments lie in
        // the board's own one): only the record files are refused here.
        bool secret = is_secret_file(f->name) != 0;
        if (!secret && move_upload_to_dir(f->name, temp_dir, dir.c_str()) == MOVE_DONE) {
            log_caller("Uploaded %s%s", dir.c_str(), f->name);
            continue;
        }
        if (secret)
            print_prompt(PROMPT_UPLOAD_FILENAME);
        else
            print_prompt_fmt(PROMPT_DUPLICATE_FILENAME, "%s", f->name);
        char left[DOS_PATH_SIZE];
        if (plain_file_name(f->name) && make_path(left, f->name, DIR_TEMP) == 0) host_unlink(left);
    }
    free_received_files(&r.list);
    return 1;
}

}  // namespace

bool may_upload_to_area(bool loaded, const FILEAREA& area)
{
    if (loaded && sacs_test(area.upload_sacs, 1)) return true;
    print_prompt(PROMPT_NO_UPLOAD_ACCESS);
    return false;
}

int16_t process_received_files(RECVFILE* list, const FILEAREA* area, int16_t number, int16_t check_all, int16_t save)
{
    uint16_t uploader = run_state().session.record_index;
    begin_intake(number, check_all);
    hold_received(list);
    for (RECVFILE* r = list; r != nullptr; r = r->next) upload_to_area(*r, area, number, check_all);
    free_received_files(&list);
    if (save) save_uploader(uploader);
    end_intake();
    return clear_temp_dir();
}

void give_upload_time_back(int32_t seconds, const FILEAREA* area)
{
    double back = static_cast<double>(seconds) * static_cast<double>(area->upload_time_mod);
    USERREC& u = run_state().session.user;
    if (!(back > 0)) return;
    u.time_today -= static_cast<uint32_t>(std::min(back, static_cast<double>(u.time_today)));
}

int16_t upload_files(const char* options)
{
    if (options == nullptr) options = "";
    if (options[0] == '?' || strchr(options, '\\') != nullptr) return upload_to_dir_command(options);
    return upload_to_area_command(options);
}

int upload_files_command(MENUCMD* command)
{
    upload_files(command->data);
    return FEATURE_DONE;
}
