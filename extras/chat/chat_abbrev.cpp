// chatabv.ctl and the replacement of typed words: pairs of lines, the
// abbreviation (up to 39 characters) and its text (up to 199); reading
// stops at the first pair without its second line.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "extras/chat/chat_internal.h"
#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/host_clock.h"
#include "session/localscreens/local_screens.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr char SYSOP_MARK = '`';
constexpr char CALLER_MARK = '~';
constexpr int ABBREV_CHARS = 39;
constexpr int REPLACEMENT_CHARS = 199;
// Room for a built-in's text (the version line is the longest).
constexpr int BUILTIN_SIZE = 64;
// Expansions that may follow one another before a key is typed again.
constexpr int MAX_CHAINED = 4;

// One line of the file, at most size - 1 characters kept; the rest of a
// longer line is skipped, so the next pair still starts on its own line.
// False at the end of the file.
bool read_pair_line(FILE* f, char* out, int size)
{
    int n = 0;
    int c = std::getc(f);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        if (n < size - 1) out[n++] = static_cast<char>(c);
        c = std::getc(f);
    }
    if (n > 0 && out[n - 1] == '\r') --n;
    out[n] = '\0';
    return true;
}

bool eligible(const CHATABBREV& a, int sysop)
{
    if (a.abbrev[0] == SYSOP_MARK) return sysop != 0;
    if (a.abbrev[0] == CALLER_MARK) return sysop == 0;
    return true;
}

const char* bare(const CHATABBREV& a)
{
    return a.abbrev[0] == SYSOP_MARK || a.abbrev[0] == CALLER_MARK ? a.abbrev + 1 : a.abbrev;
}

void format_now(char* out, size_t size, const char* format)
{
    time_t t = host_now();
    struct tm now;
    if (localtime_r(&t, &now) == nullptr || std::strftime(out, size, format, &now) == 0) out[0] = '\0';
}

// The built-in of a word "/x"; false for any other word.
bool builtin_text(const char* word, int length, char* out, size_t size)
{
    if (length != 2 || word[0] != '/') return false;
    const RUNSTATE& rs = run_state();
    const SESSION& s = rs.session;
    switch (word[1] | 0x20) {
    case 'b': get_text_field(out, size, rs.config.board_name); return true;
    case 'c':
        // The connect table has fewer rows than connect codes go up to.
        if (s.connect_code <= CONNECT_CODE_MAX_ROW && s.connect_code < CONNECT_TABLE_ROWS)
            get_text_field(out, size, rs.config.connect_strings[s.connect_code]);
        else
            std::snprintf(out, size, "%lu", static_cast<unsigned long>(s.connect_rate));
        return true;
    case 'd': format_now(out, size, "%b %d, %Y"); return true;
    case 's': get_text_field(out, size, rs.config.sysop_name); return true;
    case 't': format_now(out, size, "%H:%M"); return true;
    case 'u': get_text_field(out, size, s.user.alias); return true;
    case 'v': format_version(out); return true;
    default: return false;
    }
}

const char* find_replacement(const char* word, int length, const CHATABBREV* list, int sysop, char* builtin,
                             size_t size)
{
    for (const CHATABBREV* a = list; a; a = a->next) {
        if (!eligible(*a, sysop)) continue;
        const char* name = bare(*a);
        if (static_cast<int>(std::strlen(name)) == length && strncasecmp(name, word, length) == 0)
            return a->replacement;
    }
    return builtin_text(word, length, builtin, size) ? builtin : nullptr;
}

}  // namespace

CHATABBREV* load_chat_abbrevs()
{
    char path[DOS_PATH_SIZE];
    if (make_path(path, "chatabv.ctl", DIR_SYSTEM) != 0) return nullptr;
    FILE* f = shared_open(path, "rt");
    if (f == nullptr) return nullptr;
    CHATABBREV* head = nullptr;
    CHATABBREV** tail = &head;
    for (;;) {
        auto* a = static_cast<CHATABBREV*>(std::calloc(1, sizeof(CHATABBREV)));
        if (a == nullptr) break;
        if (!read_pair_line(f, a->abbrev, ABBREV_CHARS + 1) ||
            !read_pair_line(f, a->replacement, REPLACEMENT_CHARS + 1)) {
            std::free(a);
            break;
        }
        *tail = a;
        tail = &a->next;
    }
    std::fclose(f);
    return head;
}

void free_chat_abbrevs(CHATABBREV* list)
{
    while (list) {
        CHATABBREV* next = list->next;
        std::free(list);
        list = next;
    }
}

bool pending_active(const PENDINGTEXT& p) { return p.text != nullptr; }

int take_pending(PENDINGTEXT& p)
{
    if (p.text == nullptr) return -1;
    int c = static_cast<uint8_t>(p.text[p.next++]);
    if (p.text[p.next] == '\0') {
        std::free(p.text);
        p.text = nullptr;
        p.next = 0;
    }
    return c;
}

void drop_pending(PENDINGTEXT& p)
{
    std::free(p.text);
    p = PENDINGTEXT{};
}

int pend_blanks(PENDINGTEXT& p, int count)
{
    if (count <= 0) return 0;
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(count) + 1));
    if (text == nullptr) return 0;
    std::memset(text, ' ', static_cast<size_t>(count));
    text[count] = '\0';
    drop_pending(p);
    p.text = text;
    return 1;
}

int expand_chat_abbrev(const char* word, int length, PENDINGTEXT& pending, const CHATABBREV* list, int terminator,
                       int sysop)
{
    if (length <= 0 || pending.chained >= MAX_CHAINED) return 0;
    char builtin[BUILTIN_SIZE];
    const char* with = find_replacement(word, length, list, sysop, builtin, sizeof builtin);
    if (with == nullptr) return 0;
    size_t n = std::strlen(with);
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + n + 2));
    if (text == nullptr) return 0;
    std::memset(text, '\b', static_cast<size_t>(length));
    std::memcpy(text + length, with, n);
    text[length + n] = static_cast<char>(terminator);
    text[length + n + 1] = '\0';
    int chained = pending.chained + 1;
    drop_pending(pending);
    pending.text = text;
    pending.chained = chained;
    return 1;
}
