// The text the output benchmarks send: coloured words in lines of at most
// 70 columns, each ended by line_end, cut to exactly `bytes` bytes.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

inline std::string make_bench_ansi_text(std::size_t bytes, const char* line_end)
{
    static const char* words[] = {"message", "area",   "bulletin", "sysop", "node",
                                  "caller",  "upload", "echomail", "door",  "menu"};
    std::string text;
    std::string line;
    unsigned n = 0;
    while (text.size() < bytes) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "\033[1;%um", 31 + n % 7);
        std::string word = std::string(colour) + words[n % 10] + ' ';
        ++n;
        if (line.size() + std::strlen(words[n % 10]) + 1 > 70) {
            text += line + line_end;
            line.clear();
        }
        line += word;
    }
    text.resize(bytes);
    return text;
}
