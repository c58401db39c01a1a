/*
 * Turns a search expression into a formula over numbered terms and tests texts against it.
 * compile_search splits the expression, end_word adds each word to the term table or the formula,
 * and FORMULAREADER checks the grammar before the search is handed out. search_text and
 * search_file then add marks for one candidate, over several calls if need be, and eval_search
 * reads the same formula over the marks and clears them. Marks and stream positions live in the
 * SEARCH, so it serves one candidate at a time. Highlighting uses only the terms.
 */
#include "session/search/text_search.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <new>

#include "platform/context/session_link.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_codes.h"
#include "platform/terminal/terminal_context.h"

namespace {

// Colour 12 of the colour table marks a hit.
constexpr int HIT_COLOR = 12;
constexpr char PLAIN_MARK = '*';

bool is_operator(char c) { return c == '&' || c == '|' || c == '!'; }
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

void set_found(SEARCH* s, int i) { s->found[i / 8] = static_cast<uint8_t>(s->found[i / 8] | 1u << (i % 8)); }
bool is_found(const SEARCH* s, int i) { return (s->found[i / 8] >> (i % 8) & 1) != 0; }

void make_fall(SEARCHTERM& t)
{
    // For ABABC the table is 0 0 1 2 0. When ABABABC is streamed, the third A does not match the C
    // at position 4, so matching falls back to 2, the AB already read, and goes on from there.
    t.fall.assign(t.len, 0);
    uint16_t k = 0;
    for (uint16_t i = 1; i < t.len; ++i) {
        while (k > 0 && t.text[i] != t.text[k]) k = t.fall[k - 1];
        if (t.text[i] == t.text[k]) ++k;
        t.fall[i] = k;
    }
}

// A term or a group ends the formula: what follows without an operator is
// joined by AND ("apple not pear", "apple (pear or plum)").
bool ends_operand(const std::string& formula)
{
    return !formula.empty() && (is_hex_digit(formula.back()) || formula.back() == ')');
}

// One word of the expression has ended. False once the table is full.
bool end_word(SEARCH* s, std::string& word, bool quoted_word)
{
    // An empty word comes from two delimiters in a row and is dropped. An empty pair of quotes is
    // kept: it becomes a term of length 0, which compile_search refuses at its end.
    if (word.empty() && !quoted_word) return true;
    // Quoted words skip this block, so "and" in quotes is looked for as text.
    if (!quoted_word) {
        // The signs stand for the words: "&" AND, "|" OR, "!" NOT, and a
        // word led by "!" is NOT that word.
        if (word == "&") word = "AND";
        if (word == "|") word = "OR";
        if (word == "!") word = "NOT";
        size_t nots = 0;
        while (nots + 1 < word.size() && word[nots] == '!') ++nots;
        if (nots > 0) {
            if (ends_operand(s->formula)) s->formula += '&';
            s->formula.append(nots, '!');
            word.erase(0, nots);
        }
        if (strcasecmp(word.c_str(), "AND") == 0) {
            s->formula += '&';
            word.clear();
            return true;
        }
        if (strcasecmp(word.c_str(), "OR") == 0) {
            s->formula += '|';
            word.clear();
            return true;
        }
        if (strcasecmp(word.c_str(), "NOT") == 0) {
            if (ends_operand(s->formula)) s->formula += '&';
            s->formula += '!';
            word.clear();
            return true;
        }
    }
    if (s->count >= SEARCH_MAX_TERMS) return false;
    // The & also keeps two numbers apart: terms 1 and 2 written side by side would read as the
    // single number 12h.
    if (!s->formula.empty() && !is_operator(s->formula.back()) && s->formula.back() != '(') s->formula += '&';
    char number[8];
    std::snprintf(number, sizeof number, "%X", s->count);
    s->formula += number;
    SEARCHTERM& t = s->terms[s->count];
    t.text.clear();
    for (char c : word) t.text += upper(c);
    t.len = static_cast<uint16_t>(t.text.size() > 0xFFFF ? 0xFFFF : t.text.size());
    t.text.resize(t.len);
    t.pos = 0;
    make_fall(t);
    ++s->count;
    word.clear();
    return true;
}

// The formula's grammar, over the formula itself or its reduced form of T
// and F: expr = and-list; and-list = or-list { "&" or-list }; or-list =
// unary { "|" unary }; unary = "!" unary | operand | "(" expr ")".
struct FORMULAREADER {
    const std::string& text;
    const SEARCH* search;  // null: only check the grammar
    size_t at = 0;
    int error = SEARCH_OK;

    bool fail(int e)
    {
        // The first error is the one kept: for "(0&" the missing term is reported, not the
        // parenthesis that is also unclosed. The false returned is no verdict, since unary may
        // negate it; the outcome counts only together with error.
        if (error == SEARCH_OK) error = e;
        return false;
    }

    bool operand()
    {
        if (at >= text.size() || !is_hex_digit(text[at])) return fail(SEARCH_MISSING_TERM);
        unsigned n = 0;
        while (at < text.size() && is_hex_digit(text[at])) {
            n = n * 16 + static_cast<unsigned>(text[at] <= '9' ? text[at] - '0' : text[at] - 'A' + 10);
            if (n > SEARCH_MAX_TERMS) n = SEARCH_MAX_TERMS;
            ++at;
        }
        return search && n < search->count && is_found(search, static_cast<int>(n));
    }

    bool unary()
    {
        if (at < text.size() && text[at] == '!') {
            ++at;
            return !unary();
        }
        if (at < text.size() && text[at] == '(') {
            ++at;
            if (at < text.size() && text[at] == ')') return fail(SEARCH_MISSING_TERM);
            bool v = and_list();
            if (at >= text.size()) return fail(SEARCH_UNBALANCED);
            if (text[at] != ')') return fail(SEARCH_MISSING_TERM);
            ++at;
            return v;
        }
        if (at < text.size() && text[at] == ')') return fail(SEARCH_UNBALANCED);
        return operand();
    }

    bool or_list()
    {
        bool v = unary();
        while (error == SEARCH_OK && at < text.size() && text[at] == '|') {
            ++at;
            // The right side is read into w before it is combined. Written as v || unary(), it
            // would be skipped for a true v, and at would stay in front of it.
            bool w = unary();
            v = v || w;
        }
        return v;
    }

    bool and_list()
    {
        bool v = or_list();
        while (error == SEARCH_OK && at < text.size() && text[at] == '&') {
            ++at;
            bool w = or_list();
            v = v && w;
        }
        return v;
    }

    // The whole text: its value, with error set when it is not well formed.
    bool whole()
    {
        bool v = and_list();
        if (error == SEARCH_OK && at < text.size()) fail(text[at] == ')' ? SEARCH_UNBALANCED : SEARCH_MISSING_TERM);
        return v;
    }
};

// Offers one upper-cased character to every term not yet found.
void stream_char(SEARCH* s, char c)
{
    for (int i = 0; i < s->count; ++i) {
        SEARCHTERM& t = s->terms[i];
        // A found term must be skipped: its position may equal len, and t.text[k] below would then
        // lie past its last character. An empty term would count as found at once.
        if (t.len == 0 || is_found(s, i)) continue;
        uint16_t k = t.pos;
        while (k > 0 && t.text[k] != c) k = t.fall[k - 1];
        if (t.text[k] == c) ++k;
        t.pos = k;
        if (k == t.len) set_found(s, i);
    }
}

const SEARCH* highlight_list = nullptr;

}  // namespace

SEARCH* compile_search(const char* expression, int* error)
{
    int ignored = 0;
    int& e = error ? *error : ignored;
    e = SEARCH_OK;
    SEARCH* s = new (std::nothrow) SEARCH{};
    if (!s) {
        e = SEARCH_NO_MEMORY;
        return nullptr;
    }
    if (!expression) expression = "";
    std::string word;
    bool quoting = false, quoted_word = false, full = false;
    for (const char* p = expression; *p != '\0' && !full; ++p) {
        char c = *p;
        // A quote does not end a word, it only switches the mode, so "big red"car is one term.
        // Inside quotes, blanks and parentheses belong to the word.
        if (c == '"') {
            quoting = !quoting;
            quoted_word = true;
            continue;
        }
        if (quoting) {
            word += c;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '(' || c == ')') {
            if (!end_word(s, word, quoted_word)) {
                full = true;
                break;
            }
            quoted_word = false;
            // This has to follow end_word, which may just have added a term; only then does the
            // formula show whether the parenthesis needs an & in front. "a(b)" becomes 0&(1).
            if (c == '(' && ends_operand(s->formula)) s->formula += '&';
            if (c == '(' || c == ')') s->formula += c;
            continue;
        }
        word += c;
    }
    if (!full && !end_word(s, word, quoted_word)) full = true;
    // If the 81st word comes when the formula ends in "4F&(", the parenthesis and then the & are
    // taken off again, leaving the 80th term, number 4Fh, as the end.
    if (full) {
        // The rest is ignored: what it left open is closed, an operator
        // left without its operand dropped.
        while (!s->formula.empty() && (is_operator(s->formula.back()) || s->formula.back() == '('))
            s->formula.pop_back();
        int depth = 0;
        for (char c : s->formula) depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        while (depth-- > 0) s->formula += ')';
    }
    // This comes before the quote check, so a lone quotation mark is reported as nothing to search
    // for.
    for (int i = 0; i < s->count; ++i) {
        if (s->terms[i].len == 0) e = SEARCH_NO_TERMS;
    }
    if (e == SEARCH_OK && s->count == 0) e = SEARCH_NO_TERMS;
    if (e == SEARCH_OK && quoting) e = SEARCH_UNCLOSED_QUOTE;
    if (e == SEARCH_OK) {
        FORMULAREADER check{s->formula, nullptr};
        check.whole();
        e = check.error;
    }
    if (e != SEARCH_OK) {
        delete s;
        return nullptr;
    }
    return s;
}

void free_search(SEARCH* search)
{
    if (highlight_list == search) highlight_list = nullptr;
    delete search;
}

const char* search_error_text(int error)
{
    switch (error) {
    case SEARCH_OK: return "";
    case SEARCH_NO_TERMS: return "Nothing to search for: give a word or a quoted phrase.";
    case SEARCH_UNBALANCED: return "The parentheses of the search do not match.";
    case SEARCH_MISSING_TERM: return "A search word is missing next to AND, OR, NOT or a parenthesis.";
    case SEARCH_UNCLOSED_QUOTE: return "A quoted phrase of the search is not closed.";
    case SEARCH_NO_MEMORY: return "Not enough memory for the search.";
    }
    return "The search cannot be used.";
}

int search_text_n(const char* text, size_t length, SEARCH* search)
{
    if (!search) return 0;
    std::string upper_text(length, '\0');
    for (size_t i = 0; i < length; ++i) upper_text[i] = upper(text[i]);
    for (int i = 0; i < search->count; ++i) {
        SEARCHTERM& t = search->terms[i];
        if (t.len > 0 && upper_text.find(t.text) != std::string::npos) {
            set_found(search, i);
            t.pos = t.len;
        }
    }
    return search->count;
}

int search_text(const char* text, SEARCH* search) { return search_text_n(text, text ? std::strlen(text) : 0, search); }

int search_file(FILE* stream, SEARCH* search)
{
    if (!search || !stream) return -1;
    for (int i = 0; i < search->count; ++i) {
        // A partial match must not run on from the end of an earlier stream into this one; found
        // terms keep their position.
        if (!is_found(search, i)) search->terms[i].pos = 0;
    }
    int c = 0;
    while ((c = std::fgetc(stream)) != EOF && c != 0) {
        if (c == 0x10) {
            // The byte is read and dropped here, so a colour value of 0 does not end the stream as
            // a NUL byte would.
            c = std::fgetc(stream);
            if (c == EOF) break;
            continue;
        }
        stream_char(search, upper(static_cast<char>(c)));
    }
    return c == EOF ? -1 : c;
}

int eval_search(SEARCH* search)
{
    if (!search) return 0;
    FORMULAREADER reader{search->formula, search};
    bool v = reader.whole();
    // Done after the reading, since operand uses the marks, and also when the formula fails, so no
    // mark reaches the next candidate.
    std::memset(search->found, 0, sizeof search->found);
    for (int i = 0; i < search->count; ++i) search->terms[i].pos = 0;
    return reader.error == SEARCH_OK && v ? 1 : 0;
}

void set_highlight_search(const SEARCH* search)
{
    highlight_list = search;
    out_state.highlight = search;
}

int highlight_terms(const char* pos, const char* end)
{
    const SEARCH* s = static_cast<const SEARCH*>(out_state.highlight);
    if (!s || s != highlight_list || !pos || pos >= end) return 0;
    size_t room = static_cast<size_t>(end - pos);
    for (int i = 0; i < s->count; ++i) {
        const SEARCHTERM& t = s->terms[i];
        // Terms are tried in table order and the first match wins: with CAT before CATALOG, CAT is
        // highlighted. The room check comes first so that nothing at or beyond end is compared.
        if (t.len == 0 || t.len > room || strncasecmp(pos, t.text.c_str(), t.len) != 0) continue;
        // Switched off while the hit is printed, because this function is the output engine's own
        // hook and the term could match itself again; it is restored before the return.
        out_state.highlight = nullptr;
        WINDOW* w = term_window();
        uint8_t attr = w ? w->attr : 7;
        bool plain = term_language() == TERM_ASCII;
        if (plain) out_char(PLAIN_MARK);
        session_link().set_color(HIT_COLOR);
        out_write(t.text.data(), t.len, w);
        set_attr(attr);
        if (plain) out_char(PLAIN_MARK);
        out_state.highlight = s;
        return t.len;
    }
    return 0;
}

void show_spinner(int* state)
{
    static const char SPIN[] = "|/-\\";
    int at = state ? *state : 0;
    // The mask keeps the index within the four characters whatever value state holds. With a null
    // state the first one is printed each time.
    out_printf("%c\b", SPIN[at & 3]);
    if (state) *state = (at + 1) & 3;
}
