/*
 * Lets a caller read numbered display files, or tells which of them are newer than the last call.
 * show_bulletins splits the command data into menu, prefix and prompt, then takes one of two ways.
 * The check way prints the numbers found by changed_bulletins and hands the outcome to
 * sacs_test_user; the reading way shows the menu and then one file per answer until an empty
 * answer or the end of the call. Both form a name by putting the number straight after the prefix.
 */
#include "session/bulletins/bulletins.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/dos_path.h"
#include "platform/screen/window.h"
#include "platform/terminal/terminal.h"
#include "session/dispatch/dispatch.h"
#include "session/prompts/display_files.h"
#include "session/sacs/sacs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

// Seven characters leave room for one digit in an eight-character DOS name.
constexpr size_t PREFIX_MAX = 7;
constexpr int NUMBER_INPUT = 4;
constexpr int LAST_COLUMN = 79;

bool call_ended() { return run_state().session.logged_off != 0; }

// The command data split at its commas; the data itself stays unchanged.
std::vector<std::string> split_fields(const char* data)
{
    std::vector<std::string> out;
    std::string d = data ? data : "";
    size_t start = 0;
    for (;;) {
        size_t comma = d.find(',', start);
        // Empty fields are kept so that later ones hold their position: "a,,b" gives three fields.
        out.push_back(d.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Null or empty data gives no fields at all, which the caller tells apart from one that was
    // left blank.
    if (out.size() == 1 && out[0].empty()) out.clear();
    return out;
}

// The DOS path of bulletin n: the prefix and the number in the screens
// directory. False when the name is not one plain file name.
bool bulletin_path(const std::string& prefix, int n, char (&path)[DOS_PATH_SIZE])
{
    std::string name = prefix + std::to_string(n);
    return make_caller_path(path, name.c_str(), DIR_SCREENS) == 0;
}

void show_screen(const std::string& menu)
{
    char path[DOS_PATH_SIZE];
    if (make_caller_path(path, menu.c_str(), DIR_SCREENS) == 0) display_file(path, 0);
}

void show_one(const std::string& prefix, int n)
{
    char path[DOS_PATH_SIZE];
    if (!bulletin_path(prefix, n, path) || probe_display_file(path) == 0) {
        out_printf("Bulletin not found\n");
        return;
    }
    display_file(path, 0);
}

int digits(int n)
{
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

}  // namespace

int highest_bulletin(bool has_prefix, size_t prefix_length)
{
    if (!has_prefix) return 9;
    if (prefix_length > PREFIX_MAX) return 0;
    if (prefix_length < 4) return 9999;
    // Longer prefixes leave fewer digits and a lower limit: 4 characters give 39, 5 give 29, 6
    // give 19 and 7 give 9.
    return static_cast<int>((8 - prefix_length) * 10 - 1);
}

std::vector<int> changed_bulletins(const char* prefix, long since)
{
    std::vector<int> out;
    size_t len = std::strlen(prefix);
    int highest = highest_bulletin(true, len);
    // A short prefix means thousands of file lookups, so the end of the call is tested on each
    // pass.
    for (int n = 1; n < highest && !call_ended(); ++n) {
        char path[DOS_PATH_SIZE];
        std::string name = std::string(prefix) + std::to_string(n);
        // A prefix such as "news." makes the number itself the extension, as in "news.12", and no
        // second extension is added.
        if (name.find('.') == std::string::npos) name += ".asc";
        if (make_caller_path(path, name.c_str(), DIR_SCREENS) != 0) continue;
        struct stat st;
        if (host_stat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (static_cast<long>(st.st_mtime) > since) out.push_back(n);
    }
    return out;
}

void show_bulletins(const char* data)
{
    std::vector<std::string> f = split_fields(data);
    bool check = !f.empty() && strncasecmp(f[0].c_str(), "/CHECK", 6) == 0;
    if (check) {
        // Check mode needs all of its fields; with fewer it is the reading
        // mode, and "/CHECK" alone does nothing.
        if (f.size() == 1) return;
        if (f.size() < 4) {
            check = false;
        } else {
            // With the switch removed, menu, prefix and prompt have the same positions as in the
            // reading mode, and f[2] is sure to exist.
            f.erase(f.begin());
        }
    }
    std::string menu = f.size() > 0 && !f[0].empty() ? f[0] : "bulletin";
    bool has_prefix = f.size() > 1;
    std::string prefix = has_prefix && !f[1].empty() ? f[1] : "bullet";
    if (has_prefix && f[1].size() > PREFIX_MAX) return;
    int highest = highest_bulletin(has_prefix, has_prefix ? f[1].size() : 0);
    bool has_prompt = f.size() > 2 && !f[2].empty();

    if (check) {
        std::vector<int> changed =
            changed_bulletins(prefix.c_str(), static_cast<long>(run_state().session.user.last_on));
        for (size_t i = 0; i < changed.size(); ++i) {
            if (i == 0) out_printf("%s", f[2].c_str());
            // The line is broken before a number that would pass the last column: at column 77, a
            // two-digit number gives 79 and stays, a three-digit one gives 80 and moves down.
            if (win_where_x(console_windows[0]) + digits(changed[i]) > LAST_COLUMN) out_printf("\n");
            out_printf("%d ", changed[i]);
        }
        if (!changed.empty()) out_printf("\n");
        // The outcome is passed on even when no bulletin changed and nothing was printed.
        sacs_test_user(changed.empty() ? "0" : "1", nullptr, 0);
        return;
    }

    show_screen(menu);
    while (!call_ended()) {
        if (has_prompt) {
            out_printf("%s", f[2].c_str());
            char typed[NUMBER_INPUT + 1] = "";
            input_line(typed, NUMBER_INPUT);
            if (call_ended() || typed[0] == '\0') return;
            if (std::strcmp(typed, "?") == 0) {
                show_screen(menu);
                continue;
            }
            // Text after the digits is ignored, so "12x" opens bulletin 12; an entry with no
            // digits is turned into -1 and falls out of range.
            char* end = nullptr;
            long n = std::strtol(typed, &end, 10);
            if (end == typed) n = -1;
            if (n >= 1 && n <= highest)
                show_one(prefix, static_cast<int>(n));
            else
                out_printf("Out of range\n");
        } else {
            uint8_t c = get_char();
            if (call_ended()) return;
            out_printf("%c\n", c);
            if (c == '\r') return;
            // Single keys reach bulletins 1 to 9 only. They need no test against highest, which is
            // at least 9 for every prefix length that gets this far.
            if (c == '?')
                show_screen(menu);
            else if (c >= '1' && c <= '9')
                show_one(prefix, c - '0');
        }
    }
}

int bulletins_command(MENUCMD* command)
{
    show_bulletins(command->data);
    return FEATURE_DONE;
}
