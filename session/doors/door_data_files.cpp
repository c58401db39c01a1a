/*
 * Turns one named section of doorfmts.txt into files for a door program, filled with data of the
 * caller, the board and the session. The format file is read whole, the section found by its
 * heading and its lines taken in order: directives open a file or set the line ending, other lines
 * become bytes through a keyword's kind and format. A WRITER carries the state from line to line.
 * Bytes gather in memory and reach the disk when the next file opens or the section ends. Causes
 * of failure go to the log, while the screen gets one general message.
 */
#include "session/doors/door_data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/terminal/terminal.h"
#include "session/paths/session_util.h"
#include "session/providers/caller_extras.h"
#include "session/sacs/sacs.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr char DATA_FILE_ERROR[] = "Error generating door data file\n";

// The kind picks the branch of field_bytes, and with it how the rest of the line is read: as case,
// padding and width, as a list of quoted texts, as a date pattern or as a count.
enum FIELDKIND {
    FIELD_TEXT,
    FIELD_NUM16,
    FIELD_NUM32,
    FIELD_CHOICE,
    FIELD_BAUDS,
    FIELD_DATE,
    FIELD_DIRPATH,
    FIELD_REPEAT,
    FIELD_PICTURE,
    FIELD_LITERAL,
    FIELD_CITYSTATE,
};

struct KEYWORD {
    const char* name;
    FIELDKIND kind;
};

// Matched in this order: the first name that begins the line and is
// followed by a blank or the end wins.
constexpr KEYWORD KEYWORDS[] = {
    {"BOARDNAME", FIELD_TEXT},      {"SYSOPFIRST", FIELD_TEXT},  {"SYSOPLAST", FIELD_TEXT},
    {"SYSOPFULL", FIELD_TEXT},      {"COMPORT", FIELD_NUM16},    {"BAUD", FIELD_NUM32},
    {"BAUDS", FIELD_BAUDS},         {"USERFIRST", FIELD_TEXT},   {"USERLAST", FIELD_TEXT},
    {"USERFULL", FIELD_TEXT},       {"STREET", FIELD_TEXT},      {"ANSI", FIELD_CHOICE},
    {"TIMEMIN", FIELD_NUM32},       {"TIMESEC", FIELD_NUM32},    {"SECLEVEL", FIELD_NUM16},
    {"AVAILCHAT", FIELD_CHOICE},    {"PAGE", FIELD_CHOICE},      {"ALERT", FIELD_CHOICE},
    {"MAXBAUD", FIELD_NUM32},       {"NUMPOSTS", FIELD_NUM32},   {"PASSWORD", FIELD_TEXT},
    {"TONCFMT", FIELD_NUM32},       {"TIMEON", FIELD_DATE},      {"TIMENOW", FIELD_DATE},
    {"LASTON", FIELD_DATE},         {"MAXTIMEON", FIELD_NUM32},  {"UPK", FIELD_NUM32},
    {"DOWNK", FIELD_NUM32},         {"AGE", FIELD_NUM16},        {"SEX", FIELD_CHOICE},
    {"LPS", FIELD_NUM16},           {"ISCOSYSOP", FIELD_CHOICE}, {"ISSYSOP", FIELD_CHOICE},
    {"DIRPATH", FIELD_DIRPATH},     {"NUMULS", FIELD_NUM16},     {"NUMDLS", FIELD_NUM16},
    {"DUP", FIELD_REPEAT},          {"TONSMID", FIELD_NUM32},    {"TTIMEONSEC", FIELD_NUM32},
    {"TTIMEONMIN", FIELD_NUM32},    {"PHONENUM", FIELD_PICTURE}, {"\"", FIELD_LITERAL},
    {"REALFIRST", FIELD_TEXT},      {"REALLAST", FIELD_TEXT},    {"REALFULL", FIELD_TEXT},
    {"CITY", FIELD_TEXT},           {"STATE", FIELD_TEXT},       {"ZIP", FIELD_TEXT},
    {"CITYSTATE", FIELD_CITYSTATE}, {"EXPERT", FIELD_CHOICE},    {"NUMCALLS", FIELD_NUM32},
    {"NODE", FIELD_NUM16},          {"USERNUM", FIELD_NUM16},
};
// KEYWORDINDEX below holds positions in this table, and match_keyword returns such a position. A
// keyword added, removed or moved needs the same change in both lists; this check sees the table's
// length, not its order.
static_assert(sizeof KEYWORDS / sizeof KEYWORDS[0] == 53);

enum KEYWORDINDEX {
    KW_BOARDNAME,
    KW_SYSOPFIRST,
    KW_SYSOPLAST,
    KW_SYSOPFULL,
    KW_COMPORT,
    KW_BAUD,
    KW_BAUDS,
    KW_USERFIRST,
    KW_USERLAST,
    KW_USERFULL,
    KW_STREET,
    KW_ANSI,
    KW_TIMEMIN,
    KW_TIMESEC,
    KW_SECLEVEL,
    KW_AVAILCHAT,
    KW_PAGE,
    KW_ALERT,
    KW_MAXBAUD,
    KW_NUMPOSTS,
    KW_PASSWORD,
    KW_TONCFMT,
    KW_TIMEON,
    KW_TIMENOW,
    KW_LASTON,
    KW_MAXTIMEON,
    KW_UPK,
    KW_DOWNK,
    KW_AGE,
    KW_SEX,
    KW_LPS,
    KW_ISCOSYSOP,
    KW_ISSYSOP,
    KW_DIRPATH,
    KW_NUMULS,
    KW_NUMDLS,
    KW_DUP,
    KW_TONSMID,
    KW_TTIMEONSEC,
    KW_TTIMEONMIN,
    KW_PHONENUM,
    KW_LITERAL,
    KW_REALFIRST,
    KW_REALLAST,
    KW_REALFULL,
    KW_CITY,
    KW_STATE,
    KW_ZIP,
    KW_CITYSTATE,
    KW_EXPERT,
    KW_NUMCALLS,
    KW_NODE,
    KW_USERNUM,
};

const char* skip_blanks(const char* p)
{
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// Names are split at the first blank: "Mary Ann Lee" gives "Mary" here and "Ann Lee" from
// after_first_word. A name without a blank is all first word, and its second part is empty.
std::string first_word(const char* text)
{
    const char* blank = std::strchr(text, ' ');
    return blank ? std::string(text, size_t(blank - text)) : std::string(text);
}

std::string after_first_word(const char* text)
{
    const char* blank = std::strchr(text, ' ');
    return blank ? std::string(blank + 1) : std::string();
}

// The quoted texts of a format, in order, each parsed as a literal.
std::vector<std::string> quoted_texts(const char* format)
{
    std::vector<std::string> out;
    for (const char* p = std::strchr(format, '"'); p; p = std::strchr(p, '"')) {
        const char* end = std::strchr(p + 1, '"');
        out.push_back(parse_literal(p + 1));
        // Without a closing quote the rest of the line is the last text. A quote inside a text has
        // to be written \34\, since a bare one ends it.
        if (!end) break;
        p = end + 1;
    }
    return out;
}

// ---- the values --------------------------------------------------------------

const SESSION& session() { return run_state().session; }
const CONFIG& config() { return run_state().config; }

// Returns a copy, so case changes and cuts made by a format never reach the user record or the
// configuration.
std::string field(const char* f, size_t width)
{
    char buf[128];
    get_text_field(buf, sizeof buf, f, width);
    return buf;
}

// The configured rate replaces the caller's only when both flags are set: one to pass the locked
// rate on, one to say the port is locked.
long connect_baud()
{
    const CONFIG& c = config();
    if ((c.flags & CFGF_PASS_LOCKED_RATE) && (c.flags2 & CFGF2_LOCKED_PORT)) return long(c.baud_rate);
    return long(session().connect_rate);
}

// Node number 0 becomes 1, so the NODE field and a "?" in a file name agree.
int node_for_files() { return run_state().node_number ? run_state().node_number : 1; }

std::string host_dir_of_kind(int kind)
{
    char dos[DOS_PATH_SIZE];
    char host[HOST_PATH_MAX];
    if (make_path(dos, "", kind) != 0 || dos_to_host_path(dos, host, sizeof host) != 0) return "";
    return host;
}

// The format is passed by address because DIRPATH takes a character off its front; what is left is
// then read as the ordinary text format. The other keywords leave it alone.
std::string text_value(int k, const char** format)
{
    const USERREC& u = session().user;
    std::string alias = field(u.alias, sizeof u.alias);
    std::string real = field(u.real_name, sizeof u.real_name);
    std::string sysop = field(config().sysop_name, sizeof config().sysop_name);
    switch (k) {
    case KW_BOARDNAME: return field(config().board_name, sizeof config().board_name);
    case KW_SYSOPFIRST: return first_word(sysop.c_str());
    case KW_SYSOPLAST: return after_first_word(sysop.c_str());
    case KW_SYSOPFULL: return sysop;
    case KW_USERFIRST: return first_word(alias.c_str());
    case KW_USERLAST: return after_first_word(alias.c_str());
    case KW_USERFULL: return alias;
    case KW_STREET: return field(u.street, sizeof u.street);
    case KW_PASSWORD: return "";  // only a hash is kept, and it is not handed out
    case KW_REALFIRST: return first_word(real.c_str());
    case KW_REALLAST: return after_first_word(real.c_str());
    case KW_REALFULL: return real;
    case KW_CITY: return field(u.city, sizeof u.city);
    case KW_STATE: return field(u.state, sizeof u.state);
    case KW_ZIP: return field(u.zip, sizeof u.zip);
    case KW_DIRPATH: {
        // "DIRPATH 2 u" asks for directory kind 2 and writes its path in upper case. A character
        // that is not a digit means kind 0 and is used up as well.
        int kind = std::isdigit(static_cast<unsigned char>(**format)) ? **format - '0' : 0;
        if (**format) ++*format;
        return host_dir_of_kind(kind);
    }
    default: return "";
    }
}

// Gives the plain value; field_bytes then cuts it to 16 or 32 bits by the keyword's kind. As with
// text_value, the format pointer moves when a keyword takes an option of its own.
long number_value(int k, const char** format)
{
    const SESSION& s = session();
    const USERREC& u = s.user;
    long left = get_time_left();
    switch (k) {
    case KW_COMPORT:
        // The stored port counts from 0. "COMPORT +" writes port 0 as 1, and the plus sign is
        // stepped over so that it is not read as part of the width.
        if (**format == '+') {
            ++*format;
            return long(config().port) + 1;
        }
        return config().port;
    case KW_BAUD: return connect_baud();
    // Rounds to the nearest minute: 89 seconds left give 1, 90 give 2. The other minute values
    // here drop the remainder instead.
    case KW_TIMEMIN: return (left + 30) / 60;
    case KW_TIMESEC: return left;
    case KW_SECLEVEL: return u.online_sl;
    case KW_MAXBAUD: return long(config().baud_rate);
    case KW_NUMPOSTS: return long(u.posts);
    case KW_TONCFMT: return s.logon_time;
    case KW_MAXTIMEON: return long(s.time_limit / 60);
    case KW_UPK: return long(u.kb_up);
    case KW_DOWNK: return long(u.kb_down);
    case KW_AGE: return caller_extras().calc_age(u.birthday);
    case KW_LPS: return u.screen_lines;
    case KW_NUMULS: return u.uploads;
    case KW_NUMDLS: return u.downloads;
    case KW_TONSMID: return long(s.logon_time - get_day_start(s.logon_time));
    // Time used is worked out as the limit less what is left, so it follows a change to either of
    // them.
    case KW_TTIMEONSEC: return long(s.time_limit) - left;
    case KW_TTIMEONMIN: return (long(s.time_limit) - left) / 60;
    case KW_NUMCALLS: return long(u.calls);
    case KW_NODE: return node_for_files();
    case KW_USERNUM: return long(u.user_number) + 1;
    default: return 0;
    }
}

// True selects the first quoted text of the line and false the second, so the meaning of each test
// fixes the order in which a format must list its texts.
bool choice_value(int k)
{
    const SESSION& s = session();
    switch (k) {
    case KW_ANSI: return session_emulation(s) != MODE_EMU_ASCII;
    case KW_AVAILCHAT: return caller_extras().is_sysop_available() != 0;
    case KW_PAGE: return (s.mode & MODE_PAGED_SYSOP) != 0;
    case KW_ALERT: return (s.user.flags & USERF_ALERT) != 0;
    // The text for a female caller comes first on a SEX line.
    case KW_SEX: return (s.user.flags & USERF_FEMALE) != 0;
    case KW_ISCOSYSOP: return is_cosysop() != 0;
    // Decided by name alone: the caller's alias against the configured sysop name, ignoring case.
    case KW_ISSYSOP:
        return strcasecmp(field(s.user.alias, sizeof s.user.alias).c_str(),
                          field(config().sysop_name, sizeof config().sysop_name).c_str()) == 0;
    case KW_EXPERT: return (s.user.flags & USERF_EXPERT) != 0;
    default: return false;
    }
}

long date_value(int k)
{
    switch (k) {
    case KW_TIMEON: return session().logon_time;
    case KW_LASTON: return long(session().user.last_on);
    default: return long(std::time(nullptr));
    }
}

std::string picture_value(const char* format)
{
    std::vector<std::string> texts = quoted_texts(format);
    std::string picture = texts.empty() ? std::string() : texts[0];
    std::string digits = field(session().user.phone, sizeof session().user.phone);
    std::string out;
    size_t next = 0;
    // Each "#" takes the next character of the phone field, ten at most, and other characters are
    // copied. With "12345" stored, "(###) ###" gives "(123) 45": a "#" with nothing left adds
    // nothing.
    for (char c : picture) {
        if (c != '#')
            out += c;
        else if (next < digits.size() && next < 10)
            out += digits[next++];
    }
    return out;
}

std::string repeat_value(const char* format)
{
    char* end = nullptr;
    long count = std::strtol(format, &end, 10);
    // DUP without a number means once. The search for the text starts where the number stopped, so
    // DUP 3 "-" gives "---"; a count of zero or less gives nothing.
    if (end == format) count = 1;
    std::vector<std::string> texts = quoted_texts(end);
    std::string out;
    // A count beyond a page of text is a typing error, not a layout.
    for (long i = 0; i < count && i < 4096 && !texts.empty(); ++i) out += texts[0];
    return out;
}

std::string bauds_value(const char* format)
{
    constexpr long RATES[] = {300, 1200, 2400, 4800, 9600, 19200, 38400};
    std::vector<std::string> texts = quoted_texts(format);
    if (session().mode & MODE_LOCAL) return "";
    long rate = connect_baud();
    // The texts stand in the order of RATES: at 2400 the third one is used. A local session, a
    // rate not listed or a text left out gives an empty field.
    for (size_t i = 0; i < sizeof RATES / sizeof RATES[0]; ++i)
        if (rate == RATES[i]) return i < texts.size() ? texts[i] : "";
    return "";
}

// bin_width matters to the two number kinds only; the others ignore a BIN prefix.
std::string field_bytes(int k, const char* format, int bin_width)
{
    switch (KEYWORDS[k].kind) {
    case FIELD_TEXT:
    case FIELD_DIRPATH: {
        std::string v = text_value(k, &format);
        return format_text_field(format, v.c_str());
    }
    case FIELD_NUM16: {
        long v = number_value(k, &format);
        // A 16-bit field is unsigned, so a value of -1 comes out as 65535. The 32-bit kind below
        // keeps its sign.
        return format_number_field(long(uint16_t(v)), 2, bin_width, format);
    }
    case FIELD_NUM32: {
        long v = number_value(k, &format);
        return format_number_field(long(int32_t(v)), 4, bin_width, format);
    }
    case FIELD_CHOICE: {
        std::vector<std::string> texts = quoted_texts(format);
        size_t pick = choice_value(k) ? 0 : 1;
        // With one text only, as in ANSI "Y", a false answer writes nothing.
        return pick < texts.size() ? texts[pick] : "";
    }
    case FIELD_BAUDS: return bauds_value(format);
    case FIELD_DATE: return format_date_field(format, date_value(k));
    case FIELD_REPEAT: return repeat_value(format);
    case FIELD_PICTURE: return picture_value(format);
    case FIELD_LITERAL: return parse_literal(format);
    case FIELD_CITYSTATE: {
        const USERREC& u = session().user;
        return field(u.city, sizeof u.city) + ", " + field(u.state, sizeof u.state);
    }
    }
    return "";
}

// ---- one section ---------------------------------------------------------------

struct DATAFILE {
    std::string host_path;
    std::string bytes;
    // Set by OPENFILE: and cleared by the flush. While it is set the contents exist in memory
    // only, and the file on disk has not been touched.
    bool open = false;
};

// Both the line ending and the unknown line belong to the whole section: a CLRCRLF stays in force
// for files opened after it. The written list belongs to the caller and is only added to.
struct WRITER {
    const char* host_dir;
    std::vector<std::string>* written;
    DATAFILE file;
    const char* crlf = "\r\n";
    std::string unknown;  // the first field line that named no keyword
};

// A name of safe characters only: the file stays inside the directory.
bool safe_file_name(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 64) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == 0x7F) return false;
    return name.find("..") == std::string::npos;
}

// Writes the file made so far: created 0600, never through a link.
int flush_file(WRITER* w)
{
    if (!w->file.open) return 0;
    // Cleared before the write, so a file that failed is not tried again by a later flush.
    w->file.open = false;
    const std::string& path = w->file.host_path;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        log_file_error(path.c_str(), errno);
        return -1;
    }
    // Listed as soon as it is open, before the contents are written, so the caller also learns of
    // a file left half written.
    w->written->push_back(path);
    // The mode given to open counts only for a new file and is narrowed by the umask; an existing
    // file would keep its old permissions without this call.
    bool ok = fchmod(fd, 0600) == 0;
    size_t at = 0;
    while (ok && at < w->file.bytes.size()) {
        ssize_t put = ::write(fd, w->file.bytes.data() + at, w->file.bytes.size() - at);
        // An interrupted write is repeated. A short one moves the position on and the loop writes
        // the rest, while a write of 0 bytes ends as a failure instead of looping forever.
        if (put < 0 && errno == EINTR) continue;
        ok = put > 0;
        if (ok) at += size_t(put);
    }
    int err = errno;
    if (::close(fd) != 0) ok = false;
    if (!ok) log_file_error(path.c_str(), err ? err : EIO);
    return ok ? 0 : -1;
}

// The previous file is flushed first, since the new DATAFILE replaces its path and bytes. If that
// flush fails, the new file is not started.
int open_data_file(WRITER* w, const char* name_text)
{
    if (flush_file(w) != 0) return -1;
    // A "?" stands for the node number (1 on a single-node system).
    std::string number = std::to_string(node_for_files());
    std::string name;
    for (const char* c = name_text; *c; ++c) name += *c == '?' ? number : std::string(1, *c);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // The check runs on the finished name, after "?" has been replaced and trailing blanks
    // dropped, so it sees what will be joined to the directory.
    if (!safe_file_name(name)) {
        log_error("doorfmts.txt: \"%s\" is not a file name for a door data file", name_text);
        return -1;
    }
    std::string dir = w->host_dir ? w->host_dir : "";
    // An empty directory stays empty: the name is then relative to the current directory, where
    // adding a slash would have pointed to the root.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    w->file = DATAFILE{dir + name, "", true};
    return 0;
}

// Moves the pointer past the word and its blanks only on a match. No blank is needed after the
// word, so callers must test a longer word before a shorter one that begins it.
bool take_prefix(const char** p, const char* prefix)
{
    size_t n = std::strlen(prefix);
    if (std::strncmp(*p, prefix, n) != 0) return false;
    *p = skip_blanks(*p + n);
    return true;
}

int match_keyword(const char* text)
{
    if (*text == '"') return KW_LITERAL;
    for (int k = 0; k < int(sizeof KEYWORDS / sizeof KEYWORDS[0]); ++k) {
        size_t n = std::strlen(KEYWORDS[k].name);
        // The character after the name must be a blank or the end. This is what keeps "BAUDS" from
        // being taken as BAUD, which stands earlier in the table.
        if (std::strncmp(text, KEYWORDS[k].name, n) == 0 && (text[n] == ' ' || text[n] == '\0')) return k;
    }
    return -1;
}

// Prefixes are read in a fixed order: LOCAL or NLOCAL, BIN with a digit, a line ending, then the
// keyword and its format. A line meant for the other kind of session adds nothing, not even its
// line ending.
void field_line(WRITER* w, const char* line)
{
    const SESSION& s = session();
    bool local = (s.mode & MODE_LOCAL) != 0;
    const char* p = line;
    if (take_prefix(&p, "NLOCAL")) {
        if (local) return;
    } else if (take_prefix(&p, "LOCAL")) {
        if (!local) return;
    }
    int bin_width = 0;
    // One digit gives the width in bytes, so 9 is the largest; BIN0 leaves the number as text.
    if (std::strncmp(p, "BIN", 3) == 0 && std::isdigit(static_cast<unsigned char>(p[3]))) {
        bin_width = p[3] - '0';
        p = skip_blanks(p + 4);
    }
    const char* line_end = w->crlf;
    // CRLF has to be tried before CR and LFCR before LF, or the short word would match and leave
    // "LF" or "CR" in front of the keyword. The choice holds for this line only; without one the
    // section's setting applies.
    if (take_prefix(&p, "NCRLF"))
        line_end = "";
    else if (take_prefix(&p, "CRLF"))
        line_end = "\r\n";
    else if (take_prefix(&p, "LFCR"))
        line_end = "\n\r";
    else if (take_prefix(&p, "CR"))
        line_end = "\r";
    else if (take_prefix(&p, "LF"))
        line_end = "\n";
    int k = match_keyword(p);
    if (k == KW_LITERAL) {
        w->file.bytes += parse_literal(p + 1);
    } else if (k >= 0) {
        const char* format = skip_blanks(p + std::strlen(KEYWORDS[k].name));
        w->file.bytes += field_bytes(k, format, bin_width);
    } else if (w->unknown.empty()) {
        // Only the first such line is kept, to be logged once the section is done. It does not
        // fail the section, and its line ending is still written, so later fields keep their line
        // positions.
        w->unknown = line;
    }
    w->file.bytes += line_end;
}

// 0 at the end of the section, -1 on a failure (logged).
int write_section(WRITER* w, const std::vector<std::string>& lines, size_t first)
{
    // Begins after the heading and stops at the next line that starts with ":" or at the end of
    // the file. Blank lines and those starting with ";" produce no output.
    for (size_t i = first; i < lines.size() && (lines[i].empty() || lines[i][0] != ':'); ++i) {
        const std::string& l = lines[i];
        if (l.empty() || l[0] == ';') continue;
        if (l.compare(0, 9, "OPENFILE:") == 0) {
            if (open_data_file(w, l.c_str() + 9) != 0) return -1;
        } else if (l.compare(0, 7, "SETCRLF") == 0) {
            w->crlf = "\r\n";
        } else if (l.compare(0, 7, "CLRCRLF") == 0) {
            // Applies from here on, so one file can mix lines with and without an ending.
            w->crlf = "";
        } else if (w->file.open) {
            // Field lines ahead of the first OPENFILE: have no file to go to and are passed over.
            field_line(w, l.c_str());
        }
    }
    // The last file has no following OPENFILE: to flush it. Without any open file this does
    // nothing and returns 0.
    return flush_file(w);
}

// The lines of doorfmts.txt as text: CR LF ends a line, ^Z ends the file.
// -1 when the file cannot be read; -2 (line number in *bad) for a line too
// long.
int read_format_lines(const char* dos_path, std::vector<std::string>* lines, size_t* bad)
{
    FILE* f = shared_open(dos_path, "rb");
    if (!f) return -1;
    std::string text;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return -1;
    size_t z = text.find('\x1A');
    // The cut comes before the split into lines, so whatever follows ^Z is neither parsed nor
    // checked for length.
    if (z != std::string::npos) text.resize(z);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string l = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        // Files with bare LF endings read the same, since a CR is removed only if it is there.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.size() > DOORFMTS_LINE_MAX) {
            *bad = lines->size() + 1;
            return -2;
        }
        lines->push_back(l);
        // A last line without a newline is still kept, and a newline at the very end does not add
        // an empty line.
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return 0;
}

int fail_data_files()
{
    out_printf("%s", DATA_FILE_ERROR);
    return -1;
}

}  // namespace

// ---- the field writers -----------------------------------------------------------

std::string parse_literal(const char* text)
{
    std::string out;
    for (const char* p = text; *p && *p != '"'; ++p) {
        if (*p == '\\' && std::isdigit(static_cast<unsigned char>(p[1]))) {
            char* end = nullptr;
            long code = std::strtol(p + 1, &end, 10);
            if (*end == '\\') {
                out += char(uint8_t(code % 256));
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

// Reads the format from left to right: an optional case letter, an optional quoted padding
// character, then width and maximum as "width.max". Each part may be missing, and an empty format
// returns the value unchanged.
std::string format_text_field(const char* format, const char* value)
{
    const char* p = skip_blanks(format);
    std::string v = value;
    char letter = char(std::tolower(static_cast<unsigned char>(*p)));
    if (letter == 'l' || letter == 'u' || letter == 'f') {
        for (size_t i = 0; i < v.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(v[i]);
            // "l" and "u" change the whole value. "f" raises the first letter of each word and
            // leaves the others, so "john DOE" becomes "John DOE".
            if (letter == 'l')
                v[i] = char(std::tolower(c));
            else if (letter == 'u' || i == 0 || v[i - 1] == ' ')
                v[i] = char(std::toupper(c));
        }
        p = skip_blanks(p + 1);
    }
    char pad = ' ';
    if (*p == '"') {
        const char* end = std::strchr(p + 1, '"');
        std::string quoted(p + 1, end ? size_t(end - p - 1) : std::strlen(p + 1));
        // The padding character is given by its code: "\48\" followed by 5 writes 42 as 00042. A
        // code out of range, or text in another form, leaves the blank.
        if (quoted.size() > 2 && quoted[0] == '\\' && quoted.back() == '\\') {
            std::string inner = quoted.substr(1, quoted.size() - 2);
            char* stop = nullptr;
            long code = std::strtol(inner.c_str(), &stop, 10);
            if (inner == "\\")
                pad = '\\';
            else if (!inner.empty() && *stop == '\0' && code >= 0 && code < 256)
                pad = char(code);
        } else if (quoted == "\\\\") {
            pad = '\\';
        }
        // Steps past the quoted part whether or not it set the padding, so that the width is found
        // behind it.
        p = end ? end + 1 : p + std::strlen(p);
    }
    long width = 0, max = 0;
    char* end = nullptr;
    if (*p == '.') {
        max = std::strtol(p + 1, &end, 10);
    } else {
        width = std::strtol(p, &end, 10);
        if (*end == '.') max = std::strtol(end + 1, &end, 10);
    }
    // The cut keeps the front of the value and comes before the padding: 5.3 turns "abcdef" into
    // two blanks and "abc". A maximum of 0 means no limit.
    if (max > 0 && long(v.size()) > max) v.resize(size_t(max));
    // A width beyond any line is a typing error, not a layout.
    long span = width < 0 ? -width : width;
    if (span > 4096) span = 4096;
    if (long(v.size()) < span) {
        std::string fill(size_t(span) - v.size(), pad);
        // A positive width puts the value at the right, a negative one at the left. A value longer
        // than the width is not cut.
        v = width > 0 ? fill + v : v + fill;
    }
    return v;
}

// size is the number's own width, 2 or 4 bytes, while bin_width is the space it fills in the file.
// Without a binary width the number becomes decimal text and follows the rules of
// format_text_field.
std::string format_number_field(long value, int size, int bin_width, const char* format)
{
    if (bin_width > 0) {
        uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        std::string out;
        // Lowest byte first, with zeros beyond the number's own size: 300 as a 2-byte number under
        // BIN4 gives 2C 01 00 00. A smaller width keeps only the low bytes.
        for (int i = 0; i < bin_width; ++i) out += char(i < size ? bytes[i] : 0);
        return out;
    }
    char text[24];
    if (size == 2)
        std::snprintf(text, sizeof text, "%u", unsigned(uint16_t(value)));
    else
        std::snprintf(text, sizeof text, "%ld", long(int32_t(value)));
    return format_text_field(format, text);
}

std::string format_date_field(const char* pattern, long time)
{
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    time_t t = time;
    struct tm tm {};
    // Dates come out in the host's local time zone.
    localtime_r(&t, &tm);
    std::string out;
    char buf[16];
    const char* p = pattern;
    while (*p) {
        if (*p == '"') {
            // Separators belong in quotes: mm"/"dd"/"yy writes 9 March 1996 as 03/09/96.
            out += parse_literal(p + 1);
            const char* end = std::strchr(p + 1, '"');
            p = end ? end + 1 : p + std::strlen(p);
            continue;
        }
        char c = *p;
        // The length of a run of equal letters chooses the form, as in "d" for 9 and "dd" for 09.
        size_t run = 1;
        while (p[run] == c) ++run;
        int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
        // Cleared for each group, so a run too short for its letter, such as "MM", adds nothing
        // instead of repeating the previous group.
        buf[0] = '\0';
        auto two = [&](int v, bool lead) { std::snprintf(buf, sizeof buf, lead ? "%02d" : "%d", v); };
        switch (c) {
        case 'd': two(tm.tm_mday, run >= 2); break;
        case 'D':
            if (run >= 3) std::snprintf(buf, sizeof buf, "%s", DAYS[tm.tm_wday]);
            break;
        case 'm': two(tm.tm_mon + 1, run >= 2); break;
        case 'M':
            if (run >= 3) std::snprintf(buf, sizeof buf, "%s", MONTHS[tm.tm_mon]);
            break;
        case 'y':
            if (run >= 4)
                std::snprintf(buf, sizeof buf, "%04d", tm.tm_year + 1900);
            else if (run >= 2)
                std::snprintf(buf, sizeof buf, "%02d", tm.tm_year % 100);
            break;
        // Small h is the 24-hour clock and capital H the 12-hour one, where midnight and noon both
        // show as 12.
        case 'h': two(tm.tm_hour, run >= 2); break;
        case 'H': two(hour12, run >= 2); break;
        case 't': two(tm.tm_min, run >= 2); break;
        case 's': two(tm.tm_sec, run >= 2); break;
        case 'P': std::snprintf(buf, sizeof buf, "%s", tm.tm_hour < 12 ? "A" : "P"); break;
        case 'p': std::snprintf(buf, sizeof buf, "%s", tm.tm_hour < 12 ? "a" : "p"); break;
        default: run = 1; break;
        }
        // A group longer than its longest form is taken as that form and
        // the rest starts the next group.
        size_t longest = (c == 'y') ? 4 : (c == 'M' || c == 'D') ? 3 : (c == 'P' || c == 'p') ? 1 : 2;
        // The form was chosen from the full run, and only the step forward is limited: "ddd" on
        // the 9th gives 09 and then 9.
        if (run > longest) run = longest;
        out += buf;
        p += run;
    }
    return out;
}

int write_door_data_files(const char* section, const char* host_dir, std::vector<std::string>* written)
{
    char path[DOS_PATH_SIZE];
    std::vector<std::string> lines;
    size_t bad = 0;
    int r = make_path(path, "doorfmts.txt", DIR_SYSTEM) == 0 ? read_format_lines(path, &lines, &bad) : -1;
    if (r == -1) {
        log_file_error(path, errno ? errno : ENOENT);
        return fail_data_files();
    }
    if (r == -2) {
        log_error("doorfmts.txt line %zu is longer than %zu characters", bad, DOORFMTS_LINE_MAX);
        return fail_data_files();
    }
    size_t want = std::strlen(section);
    // Refused here because a comparison over zero characters would match the first heading in the
    // file.
    if (want == 0) {
        log_error("A door asked for a data file format without a name");
        return fail_data_files();
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        // Only the length of the asked name is compared, ignoring case, and the first heading that
        // fits is used; later ones are not looked at.
        if (l.empty() || l[0] != ':' || strncasecmp(l.c_str() + 1, section, want) != 0) continue;
        WRITER w{host_dir, written, {}, "\r\n", {}};
        int result = write_section(&w, lines, i + 1);
        if (!w.unknown.empty())
            log_error("doorfmts.txt section %s: no field named in \"%.60s\"", section, w.unknown.c_str());
        // An unknown field is only logged, so it does not change the result. A failed section
        // leaves the files already made on disk and in the caller's list.
        return result == 0 ? 0 : fail_data_files();
    }
    log_error("doorfmts.txt has no section %s", section);
    return fail_data_files();
}
