// File lists written into files from a section of diskdesc.ctl, through the
// same prompts as the listings on line, with entries for the files made.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "files/archive/archive_runs.h"
#include "files/archive/archives.h"
#include "files/areas/area_records.h"
#include "files/entries/file_entry_display.h"
#include "files/listings/listings.h"
#include "files/lists/file_lists.h"
#include "files/lists/list_commands.h"
#include "files/maintenance/file_maintenance.h"
#include "files/maintenance/maintenance_steps.h"
#include "files/uploads/uploads.h"
#include "layouts/session.h"
#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/terminal/outstate.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "session/sacs/sacs.h"
#include "session/users/users.h"
#include "store/fileareas/file_areas.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr size_t CTL_LINE_CHARS = 255;
constexpr size_t SPEC_CHARS = 50;
constexpr size_t NAME_CHARS = 12;
constexpr size_t GNAME_CHARS = 79;
constexpr size_t DESC_CHARS = 80;
constexpr size_t USER_CHARS = 35;
constexpr int16_t GENERAL_NUMBER = 1000;
constexpr int16_t AREA_COUNT = 1000;
constexpr const char* GENERATED_UPLOADER = "Velnor BBS";

// One section of diskdesc.ctl.
struct LISTRUN {
    bool ansi = false, noinc = false, archive = false, dir_only = false;
    std::vector<bool> areas = std::vector<bool>(AREA_COUNT, false);
    int group = -1;
    std::string hdr, fmt, ftr, gftr, filespec = "*.*", iname, gname, idesc, gdesc, user;
    int garea = -1;
    time_t date = 0;
};

// A keyword's value: true when the line starts with the keyword (either
// case) and the rest fits max characters.
bool keyword(const char* line, const char* word, size_t max, std::string* value)
{
    size_t n = strlen(word);
    if (strncasecmp(line, word, n) != 0) return false;
    if (strlen(line + n) > max) return false;
    if (value != nullptr) *value = line + n;
    return true;
}

void flip_areas(LISTRUN* run, const char* text)
{
    if (strncasecmp(text, "ONLY", 4) == 0) {
        run->areas.assign(AREA_COUNT, false);
        text += 4;
    }
    if (strncasecmp(text, "EXCEPT", 6) == 0) {
        run->areas.assign(AREA_COUNT, true);
        text += 6;
    }
    while (*text) {
        if (!isdigit(static_cast<unsigned char>(*text))) {
            ++text;
            continue;
        }
        char* end = nullptr;
        long from = strtol(text, &end, 10), to = from;
        text = end;
        if (*text == '-' && isdigit(static_cast<unsigned char>(text[1]))) {
            to = strtol(text + 1, &end, 10);
            text = end;
        }
        if (to < from) std::swap(from, to);
        for (long a = from; a <= to && a < AREA_COUNT; ++a)
            if (a >= 0) run->areas[static_cast<size_t>(a)] = !run->areas[static_cast<size_t>(a)];
    }
}

// midnight of mm/dd/yy or mm/dd/yyyy (two-digit years as a caller types
// them); 0 when it is no date.
time_t parse_ctl_date(const char* text)
{
    int32_t date = parse_typed_date(text);
    return date < 0 ? 0 : date;
}

// The words that set a flag of the section.
struct FLAGWORD {
    const char* word;
    bool LISTRUN::*flag;
};
constexpr FLAGWORD FLAG_WORDS[] = {
    {"ANSI", &LISTRUN::ansi},
    {"NOINC", &LISTRUN::noinc},
    {"ARCHIVE", &LISTRUN::archive},
    {"DIRONLY", &LISTRUN::dir_only},
};

// The keywords whose value is kept as written, with the longest value each
// takes.
struct TEXTKEYWORD {
    const char* word;
    size_t max;
    std::string LISTRUN::*text;
};
constexpr TEXTKEYWORD TEXT_KEYWORDS[] = {
    {"HDR:", SPEC_CHARS, &LISTRUN::hdr},           {"FMT:", SPEC_CHARS, &LISTRUN::fmt},
    {"FTR:", SPEC_CHARS, &LISTRUN::ftr},           {"GFTR:", SPEC_CHARS, &LISTRUN::gftr},
    {"FILESPEC:", NAME_CHARS, &LISTRUN::filespec}, {"INAME:", NAME_CHARS, &LISTRUN::iname},
    {"GNAME:", GNAME_CHARS, &LISTRUN::gname},      {"IDESC:", DESC_CHARS, &LISTRUN::idesc},
    {"GDESC:", DESC_CHARS, &LISTRUN::gdesc},       {"USER:", USER_CHARS, &LISTRUN::user},
};

void read_keyword(LISTRUN* run, const char* line)
{
    for (const FLAGWORD& f : FLAG_WORDS)
        if (strcasecmp(line, f.word) == 0) {
            run->*f.flag = true;
            return;
        }
    for (const TEXTKEYWORD& k : TEXT_KEYWORDS)
        if (keyword(line, k.word, k.max, &(run->*k.text))) return;
    std::string v;
    if (keyword(line, "AREAS:", CTL_LINE_CHARS, &v))
        flip_areas(run, v.c_str());
    else if (keyword(line, "GROUP:", CTL_LINE_CHARS, &v)) {
        run->group = atoi(v.c_str());
        run->areas.assign(AREA_COUNT, true);
    } else if (keyword(line, "DATE:", CTL_LINE_CHARS, &v))
        run->date = parse_ctl_date(v.c_str());
    else if (keyword(line, "GAREA:", CTL_LINE_CHARS, &v))
        run->garea = atoi(v.c_str());
}

// The named section; false when diskdesc.ctl or the section is missing
// (both logged).
bool read_section(const char* name, LISTRUN* run)
{
    char path[DOS_PATH_SIZE];
    if (make_path(path, "diskdesc.ctl", DIR_SYSTEM) != 0) return false;
    FILE* f = shared_open(path, "rt");
    if (f == nullptr) {
        log_file_error(path, 2);
        return false;
    }
    bool in = false, found = false;
    char line[CTL_LINE_CHARS + 2];
    while (fgets(line, sizeof line, f) != nullptr) {
        line[strcspn(line, "\r\n")] = '\0';
        if (line[0] == ':') {
            if (in) break;
            in = strcasecmp(line + 1, name) == 0;
            found = found || in;
            continue;
        }
        if (in) read_keyword(run, line);
    }
    fclose(f);
    if (!found) log_error("%s not found in disk descriptions", name);
    return found;
}

// Output going into an open file instead of to the caller.
struct REDIRECT {
    OUTSTATE saved{};
    FILE* saved_capture = nullptr;
    uint16_t saved_lines = 0;
};

void redirect_into(FILE* f, bool ansi, REDIRECT* r)
{
    r->saved = out_state;
    r->saved_capture = capture_file;
    r->saved_lines = line_count;
    capture_file = f;
    out_state.flags |= OUTF_CAPTURE_ONLY;
    if (!ansi) out_state.flags |= OUTF_CAPTURE_NO_ESC;
    out_state.page_lines = 0;
    out_state.page_handler = nullptr;
}

void redirect_back(const REDIRECT& r)
{
    fflush(capture_file);
    capture_file = r.saved_capture;
    out_state = r.saved;
    line_count = r.saved_lines;
}

// The footer's items: count, bytes, KB, MB, GB and the size class.
void show_footer(const std::string& spec, uint32_t count, uint32_t bytes)
{
    if (spec.empty()) return;
    char t[6][16];
    snprintf(t[0], sizeof t[0], "%lu", static_cast<unsigned long>(count));
    snprintf(t[1], sizeof t[1], "%lu", static_cast<unsigned long>(bytes));
    snprintf(t[2], sizeof t[2], "%lu", static_cast<unsigned long>(bytes / 1024));
    snprintf(t[3], sizeof t[3], "%lu", static_cast<unsigned long>(bytes / 1048576));
    snprintf(t[4], sizeof t[4], "%lu", static_cast<unsigned long>(bytes / 1073741824));
    snprintf(t[5], sizeof t[5], "%d", get_size_class(static_cast<int32_t>(bytes)));
    const char* items[6] = {t[0], t[1], t[2], t[3], t[4], t[5]};
    print_named_prompt_data(spec.c_str(), 6, items);
}

// The entry path of a generated file: its own, or with the area's archive
// extension when it is packed.
std::string entry_path(const std::string& file, const LISTRUN& run, const FILEAREA& area)
{
    if (!run.archive) return upper_case(file);
    char ext[4] = "";
    if (!get_pack_extension(area.default_ext, ext)) return upper_case(file);
    std::string base = file;
    size_t slash = base.find_last_of("\\:");
    size_t dot = base.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.erase(dot);
    return upper_case(base + "." + ext);
}

// Writes or rewrites (same base name) the entry of a generated file into
// the area's list; the size and date from the finished file.
void enter_generated(int16_t area, const std::string& path, const char* desc)
{
    FILEENTRY e{};
    set_text_field(e.path, path.c_str());
    set_text_field(e.description, desc);
    set_text_field(e.uploader, GENERATED_UPLOADER);
    e.flags = FILEENTRY_VALID;
    e.ext_desc_offset = -1;
    e.upload_date = static_cast<int32_t>(time(nullptr));
    e.size = -1;
    refresh_entry_from_disk(&e);
    FILE* held = nullptr;
    std::vector<FILEENTRY> entries;
    if (hold_file_list(area, &held, &entries) != LIST_OK) {
        if (held != nullptr) fclose(held);
        char lst[AREA_PATH_MAX] = "";
        make_file_area_path(lst, area, FAPATH_LST);
        log_file_error(lst, 5);
        return;
    }
    long listed = find_listed_name(entries, e.path);
    if (listed >= 0)
        entries[static_cast<size_t>(listed)] = e;
    else
        entries.push_back(e);
    replace_file_list(area, entries);
    if (held != nullptr) fclose(held);
}

// Packs the finished file when the section asks; the path listed.
std::string finish_file(const std::string& file, const LISTRUN& run, const FILEAREA& area)
{
    std::string listed = entry_path(file, run, area);
    if (run.archive && strcasecmp(listed.c_str(), file.c_str()) != 0) {
        host_unlink(listed.c_str());
        if (pack_file_into_archive(file.c_str(), listed.c_str(), true) != 0) return upper_case(file);
    }
    return listed;
}

struct OUTFILE {
    FILE* f = nullptr;
    std::string path;
};

// Runs show once for each open file of files, its output going into it.
template <size_t N, typename SHOW>
void show_in_each(OUTFILE* (&files)[N], bool ansi, SHOW show)
{
    for (OUTFILE* o : files) {
        if (o->f == nullptr) continue;
        REDIRECT r;
        redirect_into(o->f, ansi, &r);
        show();
        redirect_back(r);
    }
}

bool entry_listed(FILEENTRY& e, const LISTRUN& run, const FILEAREA& area, const USERREC& user)
{
    if (!match_file_spec(run.filespec.c_str(), e.path)) return false;
    if (!(e.flags & FILEENTRY_VALID) && !sacs_test_user(area.view_unval_sacs, &user, 0)) return false;
    if (!check_entry_password(&e, 0) || e.description[0] == '\\') return false;
    if (run.dir_only && strncasecmp(e.path, area.upload_path, strlen(area.upload_path)) != 0) return false;
    return true;
}

}  // namespace

void expand_name_template(char* out, const char* templ, int16_t number, const FILEAREA* area, time_t date, size_t max)
{
    std::string r;
    struct tm t {};
    time_t d = date;
    localtime_r(&d, &t);
    char buf[48];
    for (const char* p = templ; *p; ++p) {
        if (*p != '%') {
            r += *p;
            continue;
        }
        char c = *++p;
        if (c == '\0') break;
        buf[0] = '\0';
        switch (c) {
        case '%': snprintf(buf, sizeof buf, "%%"); break;
        case 'N': snprintf(buf, sizeof buf, "%03d", number); break;
        case 'n': snprintf(buf, sizeof buf, "%d", number); break;
        case 's': snprintf(buf, sizeof buf, "%s", area != nullptr ? area->name : ""); break;
        case 'D': snprintf(buf, sizeof buf, "%02d", t.tm_mday); break;
        case 'd': snprintf(buf, sizeof buf, "%d", t.tm_mday); break;
        case 'M': snprintf(buf, sizeof buf, "%02d", t.tm_mon); break;
        case 'm': snprintf(buf, sizeof buf, "%d", t.tm_mon); break;
        case 'Y': snprintf(buf, sizeof buf, "%d", t.tm_year); break;
        case 'y': snprintf(buf, sizeof buf, "%02d", t.tm_year % 100); break;
        default: break;
        }
        r += buf;
    }
    if (r.size() > max) r.resize(max);
    memcpy(out, r.c_str(), r.size() + 1);
}

int32_t generate_file_lists(const char* options)
{
    LISTRUN run;
    if (!read_section(options, &run)) return 0;
    SESSION& session = run_state().session;
    USERREC user = session.user;
    if (!run.user.empty() && session.record_index != NO_USER_INDEX) {
        USERREC found{};
        if (find_user_by_name(run.user.c_str(), &found, USERKEY_BOTH) < 0 || (found.flags & USERF_DELETED)) {
            log_error("Unable to load user %s", run.user.c_str());
            return 0;
        }
        user = found;
    }
    // The run's own output state, emulation and "new" threshold; all put back.
    OUTSTATE saved_out = out_state;
    restore_output_state(nullptr);
    uint16_t saved_mode = session.mode;
    set_session_emulation(session, run.ansi ? MODE_EMU_ANSI : MODE_EMU_ASCII);
    int32_t saved_last_on = session.user.last_on;
    session.user.last_on = static_cast<int32_t>(time(nullptr));

    OUTFILE general;
    FILEAREA garea{};
    bool has_garea = run.garea >= 0 && load_file_area(&garea, static_cast<int16_t>(run.garea)) == 0;
    if (!run.gname.empty()) {
        general.path = has_garea ? join_dir(garea.upload_path, run.gname.c_str()) : run.gname;
        if (has_garea && !is_safe_file_name(run.gname.c_str()))
            log_error("%s: not a plain file name, the general list is not made", run.gname.c_str());
        else
            general.f = shared_open(general.path.c_str(), "wb");
    }
    uint32_t total_count = 0, total_bytes = 0;
    for (int16_t n = 0; n < AREA_COUNT; ++n) {
        if (!run.areas[static_cast<size_t>(n)]) continue;
        FILEAREA area;
        if (load_file_area(&area, n) != 0) continue;
        if (run.group >= 0) {
            bool in = false;
            for (uint8_t g : area.groups) in = in || g == run.group;
            if (!in) continue;
        }
        char lst[AREA_PATH_MAX] = "";
        make_file_area_path(lst, n, FAPATH_LST);
        FILE* list = shared_open(lst, "rb");
        if (list == nullptr) continue;
        std::vector<FILEENTRY> entries;
        read_list_entries(list, lst, &entries);
        fclose(list);
        OUTFILE own;
        if (!run.iname.empty()) {
            char name[NAME_CHARS + 1];
            expand_name_template(name, run.iname.c_str(), n, &area, run.date, NAME_CHARS);
            // The template's "%s" brings in an area name, which may not
            // take the file out of the area's directory.
            if (is_safe_file_name(name)) {
                own.path = join_dir(area.upload_path, name);
                own.f = shared_open(own.path.c_str(), "wb");
            } else {
                log_error("%s: not a plain file name, area %d's list is not made", name, n);
            }
        }
        OUTFILE* outs[2] = {&general, &own};
        char number_text[8];
        snprintf(number_text, sizeof number_text, "%d", n);
        const char* header[2] = {area.name, number_text};
        if (!run.hdr.empty())
            show_in_each(outs, run.ansi, [&] { print_named_prompt_data(run.hdr.c_str(), 2, header); });
        uint32_t count = 0, bytes = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            FILEENTRY& e = entries[i];
            if (run.fmt.empty() || !entry_listed(e, run, area, user)) continue;
            // The entry goes into each file through the format; the result
            // (its size, 0 offline, -1 before the date) is the same each time.
            int32_t result = -1;
            show_in_each(outs, run.ansi, [&] {
                result = display_file_entry(run.fmt.c_str(), &e, static_cast<int32_t>(i + 1), n,
                                            static_cast<int16_t>(area.flags & FILEAREA_HIDE_OFFLINE),
                                            static_cast<int32_t>(run.date));
            });
            if (result == -1) continue;
            ++count;
            bytes += static_cast<uint32_t>(result);
        }
        total_count += count;
        total_bytes += bytes;
        show_in_each(outs, run.ansi, [&] { show_footer(run.ftr, count, bytes); });
        if (own.f != nullptr) {
            fclose(own.f);
            std::string listed = finish_file(own.path, run, area);
            if (!run.noinc) {
                char desc[DESC_CHARS + 1];
                expand_name_template(desc, run.idesc.c_str(), n, &area, run.date, DESC_CHARS);
                enter_generated(n, listed, desc);
            }
        }
    }
    if (general.f != nullptr) {
        OUTFILE* outs[1] = {&general};
        show_in_each(outs, run.ansi, [&] { show_footer(run.gftr, total_count, total_bytes); });
        fclose(general.f);
        std::string listed = finish_file(general.path, run, has_garea ? garea : FILEAREA{});
        if (has_garea && !run.noinc) {
            char desc[DESC_CHARS + 1];
            expand_name_template(desc, run.gdesc.c_str(), GENERAL_NUMBER, &garea, run.date, DESC_CHARS);
            enter_generated(static_cast<int16_t>(run.garea), listed, desc);
        }
    }
    session.user.last_on = saved_last_on;
    session.mode = saved_mode;
    restore_output_state(&saved_out);
    return static_cast<int32_t>(total_count);
}
