#include <cctype>
#include <cstring>

#include "store/paths/paths.h"

namespace {

unsigned char fold(unsigned char c, bool with_case) { return with_case ? c : static_cast<unsigned char>(toupper(c)); }

// Matches one bracket set at p ('[' already passed) against c. Sets *after
// to the byte behind ']'. false also for a set without its ']'.
bool match_set(const char* p, unsigned char c, bool with_case, const char** after)
{
    const char* close = strchr(p, ']');
    if (!close) return false;
    *after = close + 1;
    c = fold(c, with_case);
    while (p < close) {
        unsigned char lo = fold(static_cast<unsigned char>(*p), with_case);
        if (p + 2 < close && p[1] == '-') {
            unsigned char hi = fold(static_cast<unsigned char>(p[2]), with_case);
            if (c >= lo && c <= hi) return true;
            p += 3;
        } else {
            if (c == lo) return true;
            ++p;
        }
    }
    return false;
}

// Matches the pattern elements from p up to end (no '*' among them) at the
// start of text; on success *rest points behind the matched text.
bool match_segment(const char* p, const char* end, const char* text, bool with_case, const char** rest)
{
    const char* t = text;
    while (p < end) {
        if (*t == '\0') return false;
        unsigned char c = static_cast<unsigned char>(*t);
        if (*p == '?') {
            ++p;
        } else if (*p == '[') {
            const char* after = nullptr;
            if (!match_set(p + 1, c, with_case, &after) || after > end) return false;
            p = after;
        } else {
            if (fold(static_cast<unsigned char>(*p), with_case) != fold(c, with_case)) return false;
            ++p;
        }
        ++t;
    }
    *rest = t;
    return true;
}

const char* segment_end(const char* p)
{
    const char* star = strchr(p, '*');
    return star ? star : p + strlen(p);
}

}  // namespace

int wildcard_match(const char* pattern, const char* text)
{
    bool with_case = false;
    if (*pattern == '!') {
        with_case = true;
        ++pattern;
    }
    const char* p = pattern;
    const char* t = text;
    while (*p) {
        bool floating = false;
        while (*p == '*') {
            floating = true;
            ++p;
        }
        if (floating && *p == '\0') return 1;
        const char* end = segment_end(p);
        const char* rest = nullptr;
        if (floating) {
            const char* pos = t;
            while (!match_segment(p, end, pos, with_case, &rest)) {
                if (*pos == '\0') return 0;
                ++pos;
            }
        } else if (!match_segment(p, end, t, with_case, &rest)) {
            return 0;
        }
        t = rest;
        p = end;
    }
    return *t == '\0';
}
