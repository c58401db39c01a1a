#include "session/doors/door_command.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <strings.h>

#include "platform/host/dos_path.h"
#include "platform/swap/program_search.h"
#include "platform/swap/shell_command.h"
#include "session/doors/door_data_files.h"
#include "session/paths/session_util.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

const char* base_name(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
    return base;
}

std::string host_dir_of(const std::string& host_path)
{
    size_t slash = host_path.find_last_of('/');
    return slash == std::string::npos ? std::string() : host_path.substr(0, slash + 1);
}

bool find_regular(const std::string& dos, std::string* host)
{
    char buf[HOST_PATH_MAX];
    struct stat st;
    if (dos_to_host_path_stat(dos.c_str(), buf, sizeof buf, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *host = buf;
    return true;
}

// Step 1: the program, or a command file the sysop wrote, which the command
// interpreter runs with the arguments as its positional parameters.
int resolve_program(const char* program, int run_flags, DOORCOMMAND* out)
{
    const char* dot = std::strrchr(base_name(program), '.');
    bool exe = dot && (strcasecmp(dot, ".EXE") == 0 || strcasecmp(dot, ".COM") == 0);
    char host[HOST_PATH_MAX];
    if ((!dot || exe) && locate_program(program, host, sizeof host) == 0) {
        out->program = host;
        out->argv.push_back(program);
        out->work_dir = host_dir_of(host);
        return 0;
    }
    if (exe || (run_flags & RUNF_EXE_ONLY)) return -1;
    std::string script;
    if (!find_regular(dot ? std::string(program) : std::string(program) + ".bat", &script)) return -1;
    out->program = get_command_shell();
    out->argv.push_back(out->program);
    out->argv.push_back(script);
    out->work_dir = host_dir_of(script);
    return 0;
}

// The words of the arguments: split at blanks, except inside double quotes
// (a %S section name keeps its quotes).
std::vector<std::string> split_words(const char* arguments)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    for (const char* p = arguments; *p; ++p) {
        if (*p == '"') quoted = !quoted;
        if (*p == ' ' && !quoted) {
            if (!word.empty()) words.push_back(word);
            word.clear();
            continue;
        }
        word += *p;
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

struct EXPANDER {
    int run_flags;
    const char* extra1;
    const char* extra2;
    DOORCOMMAND* out;
    int door_flags = 0;
    bool failed = false;
    bool file_value = false;  // the word holds a value that names a file
};

std::string alias_text()
{
    const USERREC& u = run_state().session.user;
    return std::string(u.alias, strnlen(u.alias, sizeof u.alias));
}

std::string host_path_text(const char* dos)
{
    char host[HOST_PATH_MAX];
    return dos_to_host_path(dos, host, sizeof host) == 0 ? std::string(host) : std::string();
}

// A drive letter, ":" and "\\" at the start.
bool dos_form_path(const std::string& word)
{
    return word.size() >= 3 && std::isalpha(static_cast<unsigned char>(word[0])) && word[1] == ':' && word[2] == '\\';
}

std::string directory_of_kind(int kind)
{
    char dos[DOS_PATH_SIZE];
    return make_path(dos, "", kind) == 0 ? host_path_text(dos) : std::string();
}

std::string baud_text()
{
    const RUNSTATE& rs = run_state();
    if (rs.session.mode & MODE_LOCAL) return "0";
    uint32_t rate = rs.session.connect_rate;
    if ((rs.config.flags & CFGF_PASS_LOCKED_RATE) && (rs.config.flags2 & CFGF2_LOCKED_PORT)) rate = rs.config.baud_rate;
    return std::to_string(rate);
}

// %S"dir\section": the door data files. The directory is a configured one
// ("5:\") or a DOS path ending in a backslash; none: the program's own.
const char* expand_data_files(EXPANDER* e, const char* p)
{
    if (*p != '"' || !std::strchr(p + 1, '"')) {
        e->failed = true;
        return p + std::strlen(p);
    }
    const char* end = std::strchr(p + 1, '"');
    std::string text(p + 1, size_t(end - p - 1));
    size_t cut = text.find_last_of('\\');
    std::string section = cut == std::string::npos ? text : text.substr(cut + 1);
    std::string dir = e->out->work_dir;
    if (cut != std::string::npos) {
        char dos[DOS_PATH_SIZE];
        if (resolve_path(text.substr(0, cut + 1).c_str(), dos, -1) != 0) {
            e->failed = true;
            return end + 1;
        }
        dir = host_path_text(dos);
        if (dir.empty()) e->failed = true;
    }
    if (!e->failed && write_door_data_files(section.c_str(), dir.c_str(), &e->out->data_files) != 0) e->failed = true;
    return end + 1;
}

std::string extra_text(const char* extra)
{
    if (!extra || std::strlen(extra) >= 128) return "";
    return extra;
}

// One code after "%": appends its value to word, returns what follows it.
const char* expand_code(EXPANDER* e, const char* p, std::string* word)
{
    const RUNSTATE& rs = run_state();
    char c = char(std::toupper(static_cast<unsigned char>(*p)));
    if (!*p) return p;
    ++p;
    switch (c) {
    case '!': e->door_flags |= DOORF_GIVE_TIME; break;
    case '#': e->door_flags |= DOORF_CLEAR_PAGE; break;
    case '$': e->door_flags |= DOORF_NO_CHDIR; break;
    case 'H': e->door_flags |= DOORF_KEEP_PORT; break;
    case 'M': e->door_flags |= DOORF_NO_SWAP; break;
    case '%': *word += '%'; break;
    case '1':
        *word += extra_text(e->extra1);
        e->file_value = true;
        break;
    case '2':
        *word += extra_text(e->extra2);
        e->file_value = true;
        break;
    case 'B': *word += baud_text(); break;
    case 'C':
        *word += host_path_text(rs.runopts.config_path);
        e->file_value = true;
        break;
    case 'D': {
        int kind = (*p >= '0' && *p <= '5') ? *p - '0' : 0;
        if (*p) ++p;
        *word += directory_of_kind(kind);
        e->file_value = true;
        break;
    }
    case 'F': {
        std::string a = alias_text();
        *word += a.substr(0, a.find(' '));
        break;
    }
    case 'L': {
        std::string a = alias_text();
        size_t blank = a.find(' ');
        if (blank != std::string::npos) *word += a.substr(blank + 1);
        break;
    }
    case 'G': {
        uint16_t emu = session_emulation(rs.session);
        if (*p == '0') *word += emu == MODE_EMU_ANSI || emu == MODE_EMU_AVATAR ? "1" : "0";
        if (*p == '2') *word += emu == MODE_EMU_AVATAR ? "1" : "0";
        if (*p) ++p;
        break;
    }
    case 'N': *word += std::to_string(rs.node_number ? rs.node_number : 1); break;
    case 'P': *word += std::to_string(unsigned(rs.config.port) + 1); break;
    case 'S': p = expand_data_files(e, p); break;
    case 'T': *word += std::to_string(unsigned((get_time_left() + 30) / 60)); break;
    default: break;
    }
    return p;
}

// A word with its ^ or + prefix: kept only on a remote or a local call.
bool keep_word(const char** p)
{
    bool local = (run_state().session.mode & MODE_LOCAL) != 0;
    char c = **p;
    if ((c != '^' && c != '+') || (*p)[1] == c) {
        if ((c == '^' || c == '+') && (*p)[1] == c) ++*p;  // a doubled prefix is the character
        return true;
    }
    ++*p;
    return c == '^' ? !local : local;
}

}  // namespace

int build_door_command(const char* program, const char* arguments, int run_flags, const char* extra1,
                       const char* extra2, DOORCOMMAND* out)
{
    *out = DOORCOMMAND{};
    if (!program || !*program || resolve_program(program, run_flags, out) != 0) return -1;
    EXPANDER e{run_flags, extra1, extra2, out};
    size_t tail = 0;
    for (const std::string& w : split_words(arguments ? arguments : "")) {
        const char* p = w.c_str();
        if (!keep_word(&p)) continue;
        std::string word;
        bool had_code = false;
        e.file_value = false;
        while (*p && !e.failed) {
            if (*p == '%') {
                had_code = true;
                p = expand_code(&e, p + 1, &word);
            } else {
                word += *p++;
            }
        }
        if (e.failed) return -1;
        // A word whose codes stand for nothing (%H, %! ...) is no argument.
        if (word.empty() && had_code) continue;
        // A file of the data tree written in DOS form, by the sysop or as
        // a code's value: the program opens it by its host path.
        if (dos_form_path(word)) {
            std::string host = host_path_text(word.c_str());
            if (!host.empty()) word = host;
        }
        // A file name that starts with "-" would be read as an option.
        if (e.file_value && word[0] == '-') word = "./" + word;
        tail += (tail ? 1 : 0) + word.size();
        if (tail > DOOR_TAIL_MAX) return -1;
        out->argv.push_back(word);
    }
    return e.door_flags;
}
