/*
 * Turns a typed expression into a formula over numbered terms, then tests candidates against it.
 * Compiling splits the expression into words; each word becomes an operator or a term whose index
 * is written into the formula. Texts and streams set marks per term, and those add up until
 * evaluation replaces each number by T or F, hands the result to the SACS evaluator and clears the
 * marks for the next candidate. The highlight hook works from the same terms, but only for a
 * search still registered as alive.
 */
#include "files/search/file_search.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "layouts/config.h"
#include "platform/screen/window.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_context.h"
#include "session/paths/session_util.h"
#include "session/sacs/sacs.h"

namespace {

constexpr uint8_t COLOR_CODE = 0x10;
constexpr int HIGHLIGHT_COLOR = 12;

struct TERM {
    std::string text;          // upper case
    std::vector<size_t> back;  // where a partial match falls back to on a mismatch
    size_t pos = 0;            // characters matched so far in a stream
};

char upper(char c) { return static_cast<char>(toupper(static_cast<unsigned char>(c))); }

// The prefix function of the term, so a stream match restarts inside what
// was already read ("AABC" holds "ABC").
std::vector<size_t> fall_backs(const std::string& t)
{
    // f[i] is the length of the longest proper prefix of t that also ends at i; "AABC" gives 0, 1,
    // 0, 0.
    std::vector<size_t> f(t.size(), 0);
    for (size_t i = 1, k = 0; i < t.size(); ++i) {
        while (k > 0 && t[i] != t[k]) k = f[k - 1];
        if (t[i] == t[k]) ++k;
        f[i] = k;
    }
    return f;
}

bool is_operator(char c) { return c == '&' || c == '|' || c == '!'; }

// The searches alive now: the highlight hook acts only on one of them, so a
// stale pointer left in a saved output state is never followed.
std::vector<const void*> live;

}  // namespace

struct FILESEARCH {
    // A number here is an index into terms and found, so "foo or bar baz" is stored as "0|1&2".
    std::string formula;  // & | ! ( ) and term numbers in upper-case hex
    std::vector<TERM> terms;
    // Parallel to terms; sized once compilation has collected them all.
    std::vector<bool> found;
};

namespace {

void end_word(FILESEARCH* s, std::string& word)
{
    // Runs of blanks and parentheses end empty words; dropping them here means no term is ever
    // empty, which the stream matcher relies on when it reads text[0].
    if (word.empty()) return;
    std::string u;
    for (char c : word) u += upper(c);
    word.clear();
    if (u == "AND" || u == "&") {
        s->formula += '&';
    } else if (u == "OR" || u == "|") {
        s->formula += '|';
    } else if (u == "NOT" || u == "!") {
        s->formula += '!';
    } else if (u[0] == '!') {
        // "!word" is NOT and the word.
        if (!s->formula.empty() && !is_operator(s->formula.back()) && s->formula.back() != '(') s->formula += '&';
        s->formula += '!';
        // The rest is never empty, since a lone "!" was taken as an operator above. It goes
        // through the same tests, so "!!word" yields two NOTs.
        std::string rest = u.substr(1);
        end_word(s, rest);
    } else if (static_cast<int>(s->terms.size()) < FILESEARCH_TERM_MAX) {
        // Two terms side by side mean AND. The inserted & also keeps their hex digits apart:
        // without it terms 1 and 2 would read back as the single number 12.
        if (!s->formula.empty() && !is_operator(s->formula.back()) && s->formula.back() != '(') s->formula += '&';
        char number[8];
        snprintf(number, sizeof number, "%X", static_cast<unsigned>(s->terms.size()));
        s->formula += number;
        TERM t;
        t.text = u;
        t.back = fall_backs(u);
        s->terms.push_back(std::move(t));
    }
}

// Case-insensitive: does text (of n bytes) begin with the upper-case term?
bool starts_with_term(const char* text, size_t n, const std::string& term)
{
    if (term.empty() || n < term.size()) return false;
    for (size_t i = 0; i < term.size(); ++i)
        if (upper(text[i]) != term[i]) return false;
    return true;
}

}  // namespace

FILESEARCH* compile_file_search(const char* expression)
{
    auto* s = new (std::nothrow) FILESEARCH;
    if (s == nullptr) return nullptr;
    std::string word;
    bool quoted = false;
    for (const char* p = expression; *p != '\0'; ++p) {
        char c = *p;
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) {
            word += c;
            continue;
        }
        if (c == ' ' || c == '(' || c == ')') {
            // The pending word must enter the formula before the parenthesis that ended it.
            end_word(s, word);
            if (c != ' ') s->formula += c;
            continue;
        }
        word += c;
    }
    // The last word has no blank after it to end it.
    end_word(s, word);
    if (s->terms.empty()) {
        delete s;
        return nullptr;
    }
    s->found.assign(s->terms.size(), false);
    live.push_back(s);
    return s;
}

void free_file_search(FILESEARCH* search)
{
    // Unregistered before the memory goes, so the highlight hook cannot match the pointer
    // afterwards.
    std::erase(live, static_cast<const void*>(search));
    delete search;
}

int file_search_terms(const FILESEARCH* search) { return search ? static_cast<int>(search->terms.size()) : 0; }

void search_file_text(const char* text, FILESEARCH* s)
{
    // Terms are stored in upper case, so folding the text once makes a plain find ignore case.
    std::string u;
    for (const char* p = text; *p != '\0'; ++p) u += upper(*p);
    for (size_t i = 0; i < s->terms.size(); ++i) {
        if (!s->found[i] && u.find(s->terms[i].text) != std::string::npos) s->found[i] = true;
    }
}

void search_file_stream(FILE* stream, FILESEARCH* s)
{
    // A partial match left from an earlier stream must not be completed by the start of this one;
    // the found marks stay.
    for (size_t i = 0; i < s->terms.size(); ++i) s->terms[i].pos = 0;
    int c;
    while ((c = fgetc(stream)) != EOF && c != 0) {
        if (c == COLOR_CODE) {
            if (fgetc(stream) == EOF) break;
            continue;
        }
        char u = upper(static_cast<char>(c));
        for (size_t i = 0; i < s->terms.size(); ++i) {
            // Besides saving work, this keeps a completed term, whose pos equals its length, from
            // being compared past its end.
            if (s->found[i]) continue;
            TERM& t = s->terms[i];
            while (t.pos > 0 && t.text[t.pos] != u) t.pos = t.back[t.pos - 1];
            // With "AABC" and the stream "AAABC", the third A drops pos from 2 to 1 and then
            // matches again, so the B and C still complete the term.
            if (t.text[t.pos] == u) ++t.pos;
            if (t.pos == t.text.size()) s->found[i] = true;
        }
    }
}

int eval_file_search(FILESEARCH* s)
{
    std::string reduced;
    const std::string& f = s->formula;
    for (size_t i = 0; i < f.size();) {
        if (isxdigit(static_cast<unsigned char>(f[i]))) {
            size_t n = 0;
            while (i < f.size() && isxdigit(static_cast<unsigned char>(f[i]))) {
                // Hex digits accumulate from the left: "1A" gives 1 * 16 + 10 = 26.
                n = n * 16 +
                    static_cast<size_t>(isdigit(static_cast<unsigned char>(f[i])) ? f[i] - '0' : f[i] - 'A' + 10);
                ++i;
            }
            // With only term 0 found, "0&1" becomes "T&F".
            reduced += n < s->found.size() && s->found[n] ? 'T' : 'F';
        } else {
            reduced += f[i++];
        }
    }
    // The marks are already copied into reduced, so they can be cleared before the result is
    // worked out.
    s->found.assign(s->terms.size(), false);
    for (TERM& t : s->terms) t.pos = 0;
    return sacs_eval_reduced(reduced.c_str()) ? 1 : 0;
}

int highlight_file_search_terms(const char* pos, const char* end)
{
    if (out_state.highlight == nullptr || end <= pos) return 0;
    // Only the address is compared here; it is dereferenced after it is known to belong to a
    // living search.
    if (std::find(live.begin(), live.end(), out_state.highlight) == live.end()) return 0;
    const auto* s = static_cast<const FILESEARCH*>(out_state.highlight);
    size_t n = static_cast<size_t>(end - pos);
    for (const TERM& t : s->terms) {
        if (!starts_with_term(pos, n, t.text)) continue;
        // The hook is switched off while the term is printed, so that this output cannot match the
        // same term again; it is restored below.
        out_state.highlight = nullptr;
        WINDOW* w = term_window();
        // Without a window there is no attribute to read back, so 7 is restored.
        uint8_t attr = w != nullptr ? w->attr : 7;
        set_color(HIGHLIGHT_COLOR);
        out_printf("%.*s", static_cast<int>(t.text.size()), pos);
        set_attr(attr);
        out_state.highlight = s;
        return static_cast<int>(t.text.size());
    }
    return 0;
}
