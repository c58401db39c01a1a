/*
 * Tests at start-up whether the directories and data files can be used, and makes, truncates or
 * deletes what does not fit. check_install runs the steps in order: directories, area indexes, the
 * user file and its index, then the other files. Record files are judged by size arithmetic, not
 * by what their records contain. Questions go through ask_yes_no_key or exit_or_delete, which
 * answer by themselves in an installation run or without a keyboard. Separately, config_in_force
 * holds the stamp by which refresh_config_in_force notices that the configuration file has
 * changed.
 */
#include "session/checks/install_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "layouts/eventrec.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/host/dos_find.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/input/bios_keyboard.h"
#include "platform/terminal/terminal.h"
#include "session/checks/check_banner.h"
#include "session/paths/program_exit.h"
#include "session/providers/message_base.h"
#include "session/startup/run_options.h"
#include "session/users/users.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/config_file.h"
#include "store/records/record_file.h"
#include "store/records/runstate.h"
#include "store/users/user_password.h"

namespace {

// CONFIG.DAT as it was when this node last read or wrote it.
CONFIGSTAMP config_in_force{0, 0, -1, 0, 0};

struct SYSFILE {
    int kind;
    const char* name;
};

// The numbers are the kinds passed to check_record_file, which does nothing for a kind that is not
// listed.
const SYSFILE SYSTEM_FILES[] = {
    {0, "USERREC"},     {1, "PROMPTS.TXT"}, {4, "MENUS.IDX"},  {5, "PRTCLS.DAT"},
    {6, "ARCHIVE.DAT"}, {7, "BBSLIST"},     {8, "EVENTS.DAT"},
};

// A voting file is a header, then choice slots of 71 bytes, then voter entries of 37 bytes;
// check_vote_file works out where the choices end.
constexpr long VOTE_HEADER = 351;
constexpr long VOTE_CHOICE = 71;
constexpr long VOTE_VOTER = 37;
constexpr int VOTE_CHOICES_MAX = 26;
constexpr int PATTERN_FILES_MAX = 20;

bool init_run() { return (run_state().runopts.flags & OPTF_INIT) != 0; }

// The text goes through "%s" so that a percent sign in it is not taken as a format.
[[noreturn]] void end_program(int errorlevel, const char* text) { exit_program(errorlevel, "%s", text); }

void dir_fatal(const char* label)
{
    char text[80];
    std::snprintf(text, sizeof text, "%s directory not found. Run VLNR CONFIG\n", label);
    end_program(1, text);
}

const char* system_file_name(int kind)
{
    for (const SYSFILE& f : SYSTEM_FILES)
        if (f.kind == kind) return f.name;
    return nullptr;
}

// Returns -1 when the file cannot be examined, which callers take as missing; 0 is an existing
// empty file.
long file_length(const char* dos_path)
{
    struct stat st {};
    if (host_stat(dos_path, &st) != 0) return -1;
    return long(st.st_size);
}

int truncate_file(const char* dos_path, long length)
{
    char host[HOST_PATH_MAX];
    if (dos_to_host_path(dos_path, host, sizeof host) != 0) return -1;
    return truncate(host, off_t(length));
}

// No console keyboard: a start-up question goes to standard error with the
// answer it gets there (never a wait that nobody could end).
bool without_console() { return !init_run() && bios_keyboard_fd() < 0 && !bios_key_waiting(); }

// "Exit or Delete?" after a bad file: D deletes it, E ends the start.
void exit_or_delete(const char* path)
{
    out_printf("Exit or Delete?");
    if (without_console()) {
        std::fprintf(stderr, "%s is damaged: exit or delete? Exit (no console to answer)\n", path);
        // end_program does not return, so the loop below is reached only in an installation run or
        // with a way to answer.
        end_program(1, "");
    }
    for (;;) {
        int key = 0;
        // An installation run deletes at once without reading a key. The keyboard is tested again
        // on each round, so losing it during the question counts as E. Other keys are ignored.
        if (init_run())
            key = 'D';
        else if (bios_keyboard_fd() < 0 && !bios_key_waiting())
            key = 'E';
        else
            key = std::toupper(get_key(0) & 0xFF);
        if (key == 'D') {
            host_unlink(path);
            return;
        }
        if (key == 'E') end_program(1, "");
    }
}

// The size check of one file with a header and fixed records.
void check_sized_file(const char* path, const char* shown, long header, long record)
{
    show_check_name(shown);
    long size = file_length(path);
    // A missing file is reported but is no error here: nothing is asked and the start goes on.
    if (size < 0) {
        out_printf("Does not exist");
        return;
    }
    // What follows the header must be whole records. The first test is needed because a negative
    // difference can also divide evenly: with a header of 960 and records of 296, a file of 72
    // bytes gives -888, which is -3 records.
    if (size >= header && (size - header) % record == 0) {
        out_printf("OK");
        return;
    }
    out_printf("Invalid size, truncate?");
    if (without_console())
        std::fprintf(stderr, "%s has an invalid size (%ld bytes): truncate? No (no console to answer)\n", path, size);
    // A file shorter than its header has no valid length to be cut to, so it goes straight to
    // exit_or_delete, as does one whose truncation is declined.
    if (size >= header && ask_yes_no_key()) {
        // Integer division drops the partial last record: with a header of 2 and records of 34, 75
        // bytes hold two whole records and are cut to 70.
        truncate_file(path, header + record * ((size - header) / record));
        return;
    }
    exit_or_delete(path);
}

void make_first_user(USERREC& rec, const char* password)
{
    const CONFIG& cfg = run_state().config;
    // Clears the record first, so each field not set below starts at zero; the password must
    // therefore be set after this.
    std::memset(&rec, 0, sizeof rec);
    char name[36];
    get_text_field(name, sizeof name, cfg.sysop_name);
    set_text_field(rec.alias, name);
    set_text_field(rec.real_name, name);
    rec.online_sl = 255;
    rec.actual_sl = 255;
    rec.screen_lines = 24;
    rec.flags = USERF_PAUSE;
    rec.first_on = uint32_t(host_now());
    rec.last_pw_change = rec.first_on;
    set_user_password(&rec, password);
}

int console_password(char* buffer, size_t size)
{
    if (bios_keyboard_fd() < 0) return -1;
    out_printf("\nPassword of the first user (sysop, 1 to %d characters): ", PASSWORD_MAX);
    // The smaller of the buffer's room and the limit is used: a buffer of 17 bytes has room for 16
    // characters, so 15 applies.
    input_password(buffer, uint16_t(size - 1 < PASSWORD_MAX ? size - 1 : PASSWORD_MAX));
    return 0;
}

// Why the password cannot be the first user's: null when it can; an empty
// text when nothing was given yet and nothing need be said.
const char* password_refusal(const char* password, bool given)
{
    static_assert(PASSWORD_MAX == 15, "the refusal names the limit");
    if (password[0] == '\0') return given ? "The password is empty." : "";
    if (std::strlen(password) > size_t(PASSWORD_MAX)) return "The password is longer than 15 characters.";
    // Case is ignored, so writing the shipped password in other letters does not get it accepted.
    if (strcasecmp(password, FIRST_USER_DEFAULT_PASSWORD) == 0) return "The shipped password is not taken.";
    return nullptr;
}

// The sysop's own password for the first user; 0 when there is none to be
// had (no setting, no console), and then no user file is made.
int first_user_password(char* out, size_t size)
{
    const char* set = std::getenv(SYSOP_PASSWORD_SETTING);
    out[0] = '\0';
    if (set != nullptr) {
        // Copied before the setting is removed, because getenv returns a pointer into the
        // environment.
        std::snprintf(out, size, "%s", set);
        unsetenv(SYSOP_PASSWORD_SETTING);
    }
    for (int tries = 0; tries < 3; tries++) {
        // The first pass judges the setting's value. Without a setting the refusal is the empty
        // text, so the console question follows with no complaint before it.
        const char* refused = password_refusal(out, set != nullptr || tries > 0);
        if (refused == nullptr) return 1;
        if (refused[0] != '\0') {
            // Standard error too: an installation run's console may not be
            // on any screen.
            out_printf("\n%s\n", refused);
            std::fprintf(stderr, "%s\n", refused);
        }
        if (console_password(out, size) != 0) return 0;
    }
    return 0;
}

void create_user_file(const char* path)
{
    // One byte more than the longest password and its terminator. An overlong setting thus arrives
    // with 16 characters and is refused, instead of being cut to 15 and accepted.
    char password[PASSWORD_MAX + 2];
    // The password is obtained before the file is opened. An empty USERREC left behind would pass
    // check_user_file as whole, and the offer to create it would not come again.
    if (!first_user_password(password, sizeof password)) {
        out_printf("No password for the first user: set %s or run at the console", SYSOP_PASSWORD_SETTING);
        log_error("USERREC not created: no password for the first user");
        return;
    }
    USERREC rec;
    make_first_user(rec, password);
    std::memset(password, 0, sizeof password);
    RECFILE uf{};
    if (recfile_open(&uf, path, "wb", sizeof rec, 1) != REC_OK) return;
    recfile_write(&uf, 0, &rec);
    recfile_close(&uf);
    std::memset(&rec, 0, sizeof rec);
}

}  // namespace

int ask_yes_no_key()
{
    if (init_run()) return 1;
    for (;;) {
        // Tested on each round, so a keyboard that goes away during the wait ends the question
        // with no.
        if (bios_keyboard_fd() < 0 && !bios_key_waiting()) return 0;
        int key = std::toupper(get_key(0) & 0xFF);
        if (key == 'Y') return 1;
        if (key == 'N' || run_state().session.logged_off) return 0;
    }
}

int make_dirs(const char* path)
{
    // Succeeds at once when the parent exists; otherwise the parents are made first and this step
    // is repeated at the end.
    if (host_mkdir(path, DATA_DIR_MODE) == 0) return 0;
    char parent[DOS_PATH_SIZE];
    std::snprintf(parent, sizeof parent, "%s", path);
    char* cut = std::strrchr(parent, '\\');
    if (cut == nullptr) return -1;
    *cut = '\0';
    // A length of 2 is a bare drive such as "C:", where the climb stops. For C:\BBS\TMP\N1 with
    // only C:\BBS present, the inner call makes TMP and the last line makes N1.
    if (std::strlen(parent) > 2 && make_dirs(parent) != 0) return -1;
    return host_mkdir(path, DATA_DIR_MODE) == 0 ? 0 : -1;
}

void check_config_dir(char* field, size_t size, const char* label)
{
    char path[HOST_PATH_MAX];
    get_text_field(path, sizeof path, field, size);
    // A path without a drive is taken as relative to the current directory and written back to the
    // field in full.
    if (std::strchr(path, ':') == nullptr) {
        char cwd[HOST_PATH_MAX];
        if (current_dos_dir(cwd, sizeof cwd) != 0) cwd[0] = '\0';
        char joined[HOST_PATH_MAX * 2];
        // If both parts together are longer than 50 characters, the configured part is dropped and
        // the current directory alone is used.
        if (std::strlen(cwd) + std::strlen(path) > 50)
            std::snprintf(joined, sizeof joined, "%s", cwd);
        else
            std::snprintf(joined, sizeof joined, "%s%s", cwd, path);
        set_text_field(field, size, joined);
        // Read back so that the steps below work on the text the field really holds.
        get_text_field(path, sizeof path, field, size);
    }
    size_t n = std::strlen(path);
    // A trailing backslash is removed, except from a root such as "C:\". The next test then
    // refuses roots and empty paths.
    if (n > 3 && path[n - 1] == '\\') path[--n] = '\0';
    if (n <= 3) dir_fatal(label);
    for (char* p = path; *p; p++) *p = char(std::toupper(uint8_t(*p)));
    set_text_field(field, size, path);
    if (check_dir_exists(path) == 1) return;
    // The result is not needed, since the second existence test decides.
    make_dirs(path);
    if (check_dir_exists(path) != 1) dir_fatal(label);
}

void add_node_temp_extension(CONFIG& cfg)
{
    int node = run_state().node_number;
    if (node < 2 || cfg.temp_dir[0] == '\0') return;
    char temp[64];
    get_text_field(temp, sizeof temp, cfg.temp_dir);
    char* last = std::strrchr(temp, '\\');
    // The dot is sought only in the last path part, so one in a parent directory stays: on node 3,
    // C:\BBS.V2\TEMP.OLD becomes C:\BBS.V2\TEMP.3. A second call replaces ".3" by itself and
    // changes nothing.
    char* dot = std::strrchr(last ? last : temp, '.');
    if (dot) *dot = '\0';
    char with_node[80];
    std::snprintf(with_node, sizeof with_node, "%s.%d", temp, node);
    set_text_field(cfg.temp_dir, with_node);
}

void note_config_in_force()
{
    RUNSTATE& rs = run_state();
    config_in_force = stamp_config_file(rs.runopts.config_path);
}

int refresh_config_in_force()
{
    RUNSTATE& rs = run_state();
    // The stamp is taken before the file is read. If the file changes during the load, the stored
    // stamp is the older one and the next call loads again.
    CONFIGSTAMP now = stamp_config_file(rs.runopts.config_path);
    // When no stamp can be had for the file, the configuration in force is kept.
    if (now.size < 0 || same_config_stamp(now, config_in_force)) return 0;
    CONFIG fresh;
    // Loaded into a separate copy: a failed load leaves both the configuration and the stamp as
    // they were, so the next call tries again.
    if (load_config(rs.runopts.config_path, fresh, CONFIG_RULE_NODE) != REC_OK) return 0;
    // The file holds the directory without the node's extension, so it must be added again after
    // each load.
    add_node_temp_extension(fresh);
    rs.config = fresh;
    config_in_force = now;
    return 1;
}

void check_config_dirs()
{
    RUNSTATE& rs = run_state();
    CONFIG& cfg = rs.config;
    if (cfg.temp_dir[0] == '\0') dir_fatal("Temporary");
    // Comes before the check below, so that the directory tested and made is this node's own.
    add_node_temp_extension(cfg);
    check_config_dir(cfg.temp_dir, sizeof cfg.temp_dir, "Temporary");
    if (rs.node_number != 0) check_config_dir(cfg.node_dir, sizeof cfg.node_dir, "Node");
    check_config_dir(cfg.msgbase_dir, sizeof cfg.msgbase_dir, "Message base");
    check_config_dir(cfg.filebase_dir, sizeof cfg.filebase_dir, "File base");
    check_config_dir(cfg.system_dir, sizeof cfg.system_dir, "System files");
    check_config_dir(cfg.attach_dir, sizeof cfg.attach_dir, "File Attach");
}

void check_user_file()
{
    char path[DOS_PATH_SIZE];
    make_path(path, "USERREC", DIR_SYSTEM);
    show_check_name("USERREC");
    long size = file_length(path);
    if (size >= 0) {
        // An empty file also counts as whole.
        if (size % long(USERREC_SIZE) == 0) {
            out_printf("OK");
            return;
        }
        out_printf("Invalid size, truncate?");
        if (without_console())
            std::fprintf(stderr, "%s has an invalid size (%ld bytes): truncate? No (no console to answer)\n", path,
                         size);
        // Only the partial last record is cut off. If the answer is no, the file stays as it is
        // and the start goes on, unlike in check_sized_file.
        if (ask_yes_no_key()) truncate_file(path, size - size % long(USERREC_SIZE));
        return;
    }
    out_printf("Does not exist - Create?");
    if (without_console()) std::fprintf(stderr, "%s does not exist: create? No (no console to answer)\n", path);
    if (ask_yes_no_key()) create_user_file(path);
}

void check_user_index_size()
{
    char path[DOS_PATH_SIZE];
    user_index_path(path, sizeof path);
    show_check_name("USERREC.IDX");
    long size = file_length(path);
    // Only the length is judged, not whether the entries agree with the user file. A missing index
    // gives -1 and is built.
    if (size >= 0 && size % long(sizeof(USERIDX)) == 0) {
        out_printf("OK");
        return;
    }
    out_printf("Building");
    RECFILE uf{};
    // Without a readable user file, for instance after its creation was declined, no index is
    // built.
    if (open_user_file(&uf, "rb") != REC_OK) return;
    rebuild_user_index(&uf);
    close_user_file(&uf);
}

// The record size comes before the header size here, while check_record_files takes them the other
// way round.
void check_record_file(int kind, long record_size, long header_size)
{
    const char* name = system_file_name(kind);
    if (name == nullptr) return;
    char path[DOS_PATH_SIZE];
    make_path(path, name, DIR_SYSTEM);
    check_sized_file(path, name, header_size, record_size);
}

void check_record_files(const char* pattern, long header_size, long record_size)
{
    DOSFIND f{};
    int found = find_first(pattern, 0, &f);
    // At most 20 files are checked for each pattern.
    for (int n = 0; found == 0 && n < PATTERN_FILES_MAX; n++) {
        char dir[DOS_PATH_SIZE];
        std::snprintf(dir, sizeof dir, "%s", pattern);
        char* cut = std::strrchr(dir, '\\');
        // The search gives bare names, so the pattern's directory is kept with its backslash:
        // C:\F\*.lst gives C:\F\.
        if (cut)
            cut[1] = '\0';
        else
            dir[0] = '\0';
        char path[DOS_PATH_SIZE + 260];
        std::snprintf(path, sizeof path, "%s%s", dir, f.name);
        check_sized_file(path, f.name, header_size, record_size);
        found = find_next(&f);
    }
    find_close(&f);
}

void check_vote_file(const char* path)
{
    const char* base = std::strrchr(path, '\\');
    show_check_name(base ? base + 1 : path);
    long size = file_length(path);
    bool good = false;
    if (size > VOTE_HEADER) {
        FILE* f = nullptr;
        char host[HOST_PATH_MAX];
        if (dos_to_host_path(path, host, sizeof host) == 0) f = std::fopen(host, "rb");
        int count = 0;
        if (f) {
            // The number of choices is found by reading the first byte of each slot. A zero byte
            // ends the list, and its slot still counts; a list with all 26 slots filled has no
            // such end mark.
            for (; count < VOTE_CHOICES_MAX;) {
                if (std::fseek(f, VOTE_HEADER + VOTE_CHOICE * count, SEEK_SET) != 0) break;
                int first = std::fgetc(f);
                if (first == EOF) break;
                count++;
                if (first == 0) break;
            }
            std::fclose(f);
            long rest = size - VOTE_HEADER - VOTE_CHOICE * count;
            // Three choices and the empty slot make 4 slots, 284 bytes: a file of 709 bytes then
            // leaves 74, two voters. The test for a negative rest catches a last slot that is cut
            // short.
            good = rest >= 0 && rest % VOTE_VOTER == 0;
        }
    }
    // A file that could not be opened also ends up here as not good.
    if (good) {
        out_printf("OK");
        return;
    }
    out_printf("Invalid size, ");
    exit_or_delete(path);
}

void check_install()
{
    RUNSTATE& rs = run_state();
    // Kept so that both ways of returning to the caller can put it back.
    int16_t activity = get_activity();
    set_activity(32767);
    set_session_emulation(rs.session, MODE_EMU_ANSI);
    show_check_banner();
    check_config_dirs();
    // The option skips the file checks only; the directories have been checked by now.
    if (rs.runopts.flags & OPTF_NO_CHECK) {
        set_activity(activity);
        return;
    }
    message_base().rebuild_area_index(0);
    message_base().rebuild_area_index(1);
    check_user_file();
    // Must follow the user file check, because a rebuild reads the user records.
    check_user_index_size();
    message_base().check_nodelist();
    check_record_file(4, 34, 2);
    check_record_file(5, 758, 2);
    check_record_file(6, 512, 2);
    check_record_file(7, 78, 0);
    check_record_file(8, long(EVENTREC_SIZE), long(EVENTS_HEADER_SIZE));
    char pattern[DOS_PATH_SIZE];
    make_path(pattern, "*.vte", DIR_SYSTEM);
    DOSFIND f{};
    // Voting files get a loop of their own because their valid sizes depend on the number of
    // choices inside.
    for (int found = find_first(pattern, 0, &f); found == 0; found = find_next(&f)) {
        char path[DOS_PATH_SIZE + 260];
        make_path(path, sizeof path, f.name, DIR_SYSTEM);
        check_vote_file(path);
    }
    find_close(&f);
    make_path(pattern, "*.lst", DIR_FILEBASE);
    check_record_files(pattern, 0, 256);
    make_path(pattern, "*.idx", DIR_MSGBASE);
    check_record_files(pattern, 960, 296);
    make_path(pattern, "*.lr", DIR_MSGBASE);
    check_record_files(pattern, 0, 3);
    set_activity(activity);
    if (init_run()) end_program(0, "");
}
