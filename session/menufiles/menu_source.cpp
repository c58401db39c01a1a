// Parsing the readable menu source and compiling it into the menu files.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "layouts/text_field.h"
#include "session/menufiles/menu_source.h"

namespace {

// Turns the text form of the menus into a linked list of MENUSOURCE nodes and appends such a list
// to the binary menu files. parse_menu_source feeds the text line by line to a PARSER, which takes
// each line as a menu start, a setting or a command and applies it to the newest menu. The first
// bad line ends the parse, and the list built so far is freed whole. compile_menu_source then
// saves each menu's command run first and its index entry second, because the entry needs the
// offsets of the run.
std::string trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Field text with its \xNN escapes replaced; a NUL byte is refused.
bool unescape(const std::string& in, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        bool escape = in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x' && hex_digit(in[i + 2]) >= 0 &&
                      hex_digit(in[i + 3]) >= 0;
        if (!escape) {
            out->push_back(in[i]);
            continue;
        }
        // For \x1C this is 1 * 16 + 12 = 28.
        int v = hex_digit(in[i + 2]) * 16 + hex_digit(in[i + 3]);
        // The texts are passed on as C strings, where a zero byte would cut off the rest.
        if (v == 0) return false;
        out->push_back(static_cast<char>(v));
        i += 3;
    }
    return true;
}

// Cutting and trimming come before unescaping, so \x7C does not split a field and \x20 is not
// trimmed away. A bar at the end adds an empty field: "30|A|" gives three.
std::vector<std::string> split_fields(const std::string& line)
{
    std::vector<std::string> f;
    size_t start = 0;
    for (;;) {
        size_t bar = line.find('|', start);
        f.push_back(trim(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return f;
}

// While the list is empty, tail points into the object itself, so a PARSER must not be copied or
// moved. error and size have no initial value and must be set before the first line.
struct PARSER {
    MENUSOURCE* head = nullptr;
    MENUSOURCE** tail = &head;
    MENUSOURCE* current = nullptr;
    int line_no = 0;
    char* error;
    size_t size;

    bool fail(const char* what, const std::string& detail = "")
    {
        std::snprintf(error, size, "line %d: %s%s%s", line_no, what, detail.empty() ? "" : ": ", detail.c_str());
        return false;
    }

    bool start_menu(const std::string& line)
    {
        // The last bracket counts and must end the line: [A]B] names the menu A]B, while text
        // after the bracket is an error.
        size_t close = line.rfind(']');
        if (close == std::string::npos || close != line.size() - 1) return fail("menu name without ]");
        std::string name = trim(line.substr(1, close - 1));
        if (name.empty() || name.size() >= MENU_NAME_SIZE) return fail("menu name must be 1 to 19 characters", name);
        // Lookups in the index ignore case and take the first match, so a second spelling of the
        // same name could not be reached.
        for (MENUSOURCE* m = head; m; m = m->next)
            if (strcasecmp(m->entry.name, name.c_str()) == 0) return fail("menu defined twice", name);
        // The zeroed node has no flags set and a null command list, which parse_menu_source later
        // tests to find empty menus.
        MENUSOURCE* m = static_cast<MENUSOURCE*>(std::calloc(1, sizeof(MENUSOURCE)));
        if (!m) return fail("out of memory");
        set_text_field(m->entry.name, name.c_str());
        m->entry.columns = 1;
        *tail = m;
        tail = &m->next;
        current = m;
        return true;
    }

    bool setting(const std::string& line, size_t eq)
    {
        std::string key = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        if (strcasecmp(key.c_str(), "columns") == 0) {
            char* end = nullptr;
            long n = std::strtol(value.c_str(), &end, 10);
            // *end catches trailing text as in "2x". A number too large for long comes back as the
            // largest long and fails the upper limit.
            if (value.empty() || *end || n < 1 || n > 80) return fail("columns must be 1 to 80", value);
            current->entry.columns = static_cast<uint16_t>(n);
        } else if (strcasecmp(key.c_str(), "input") == 0) {
            uint16_t t;
            if (strcasecmp(value.c_str(), "caller") == 0)
                t = MENU_INPUT_CALLER;
            else if (strcasecmp(value.c_str(), "one-key") == 0)
                t = MENU_INPUT_ONE_KEY;
            else if (strcasecmp(value.c_str(), "line") == 0)
                t = MENU_INPUT_LINE;
            else
                return fail("input must be caller, one-key or line", value);
            // The old type is cleared first, so a repeated input line replaces the earlier choice
            // instead of mixing its bits with the new one.
            current->entry.flags = static_cast<uint16_t>((current->entry.flags & ~MENU_INPUT_TYPE) | t);
        } else if (strcasecmp(key.c_str(), "global") == 0) {
            if (strcasecmp(value.c_str(), "no") == 0)
                current->entry.flags |= MENU_NO_GLOBAL;
            else if (strcasecmp(value.c_str(), "yes") == 0)
                current->entry.flags &= static_cast<uint16_t>(~MENU_NO_GLOBAL);
            else
                return fail("global must be yes or no", value);
        } else {
            return fail("unknown setting", key);
        }
        return true;
    }

    bool command(const std::string& line)
    {
        std::vector<std::string> f = split_fields(line);
        if (f.size() > 5) return fail("more than five fields");
        // Fields left off become empty strings, so the loop below can read f[1] to f[4] in any
        // case.
        f.resize(5);
        char* end = nullptr;
        long number = std::strtol(f[0].c_str(), &end, 10);
        if (f[0].empty() || *end || number < 0 || number > 65535)
            return fail("command number must be 0 to 65535", f[0]);
        std::string text[4];
        for (int i = 0; i < 4; ++i)
            if (!unescape(f[i + 1], &text[i])) return fail("\\x00 cannot stand in a text");
        // This follows the unescaping, so a key letter written as \x61 is stored as A too.
        for (char& c : text[0]) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!append_menu_command(&current->commands, static_cast<uint16_t>(number), text[0].c_str(), text[1].c_str(),
                                 text[2].c_str(), text[3].c_str()))
            return fail("out of memory");
        return true;
    }

    bool line(const std::string& raw)
    {
        std::string s = trim(raw);
        if (s.empty() || s[0] == '#') return true;
        if (s[0] == '[') return start_menu(s);
        if (!current) return fail("command or setting before the first [menu]");
        // The digit decides before '=' is looked for, so a command with '=' in its data is not
        // taken for a setting.
        if (std::isdigit(static_cast<unsigned char>(s[0]))) return command(s);
        size_t eq = s.find('=');
        if (eq == std::string::npos) return fail("not a command, setting or [menu]", s);
        return setting(s, eq);
    }
};

}  // namespace

void free_menu_source(MENUSOURCE* menus)
{
    while (menus) {
        MENUSOURCE* next = menus->next;
        free_menu_commands(menus->commands);
        std::free(menus);
        menus = next;
    }
}

int parse_menu_source(const char* text, MENUSOURCE** out, char* error, size_t size)
{
    *out = nullptr;
    PARSER p;
    p.error = error;
    p.size = size;
    const char* s = text;
    while (*s) {
        const char* nl = std::strchr(s, '\n');
        size_t n = nl ? static_cast<size_t>(nl - s) : std::strlen(s);
        ++p.line_no;
        if (!p.line(std::string(s, n))) {
            free_menu_source(p.head);
            return -1;
        }
        // The last line may end at the NUL without a newline, and s must not step past that NUL.
        s += n + (nl ? 1 : 0);
    }
    // A menu can gain commands until the next menu starts or the text ends, so this waits for the
    // whole list.
    for (MENUSOURCE* m = p.head; m; m = m->next) {
        if (!m->commands) {
            std::snprintf(error, size, "menu %s has no commands", m->entry.name);
            free_menu_source(p.head);
            return -1;
        }
    }
    *out = p.head;
    if (size) error[0] = 0;
    return 0;
}

int compile_menu_source(const MENUSOURCE* menus, char* error, size_t size)
{
    MENUIDX* all = nullptr;
    long count = 0;
    int r = read_menu_index(&all, &count);
    // Only the count is needed. With no index file it is 0, and write_menu_entry creates the file
    // for slot 0.
    std::free(all);
    if (r == MENU_DAMAGED) {
        std::snprintf(error, size, "%s", menu_file_error());
        return -1;
    }
    // count is the slot after the last entry, which write_menu_entry takes as an append, so it
    // must rise with each menu written. Menus written before a failure stay in the files.
    for (const MENUSOURCE* m = menus; m; m = m->next, ++count) {
        // The list is const, and save_menu_commands sets start and end in the entry it is given.
        MENUIDX e = m->entry;
        if (save_menu_commands(&e, m->commands) != 0 || write_menu_entry(count, &e) != 0) {
            std::snprintf(error, size, "menu %s could not be written", m->entry.name);
            return -1;
        }
    }
    return 0;
}
