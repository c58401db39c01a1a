// How the cases of a table-driven test print. GoogleTest lists every
// parameter beside its test's name, and ctest makes that text part of the
// test's own name; a record without a PrintTo of its own prints as its raw
// bytes, pointers and padding among them, which change from build to build.
// Each parameter record gets a PrintTo in its test's namespace that writes
// its case name, or a short description built with these, so a case has
// the same readable name in every build.
#pragma once

#include <cstdio>
#include <ostream>
#include <string_view>

// Writes text in double quotes on one line: printable ASCII as it is, the
// quote and the backslash escaped, every other byte as \t, \r, \n or \xHH.
inline void print_text(std::string_view text, std::ostream* os)
{
    *os << '"';
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\')
            *os << '\\' << ch;
        else if (c == '\t')
            *os << "\\t";
        else if (c == '\r')
            *os << "\\r";
        else if (c == '\n')
            *os << "\\n";
        else if (c >= 0x20 && c < 0x7F)
            *os << ch;
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            *os << hex;
        }
    }
    *os << '"';
}

// A C string as print_text writes it; a null pointer prints as null.
inline void print_text(const char* text, std::ostream* os)
{
    if (text)
        print_text(std::string_view(text), os);
    else
        *os << "null";
}

// A byte value as two upper-case hex digits, without a prefix.
inline void print_byte(unsigned value, std::ostream* os)
{
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", value & 0xFFu);
    *os << hex;
}
