// The renderer against a real terminal: the demo program runs inside tmux,
// and what tmux shows (capture-pane) must be what the cell buffer holds,
// character for character (CP437 as Unicode) and colour for colour.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command_output.h"
#include "tests/support/real_wait.h"

namespace {

// Starts the demo in a detached 80x25 tmux session and compares the pane with the dump the demo
// writes to a file. The fixture supplies a temporary directory, a tmux command prefix bound to a
// socket in it, and the dump's path. The test waits for the dump, polls the pane until the text
// agrees, then captures it again with colour escapes. parse_colours turns each captured row into
// one colour record per column, and this table translates the dump's PC attributes to the ANSI
// numbering used there, so PC blue 1 becomes ANSI 4.
constexpr int PC_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string run(const std::string& command) { return command_output(command); }

std::vector<std::string> split_lines(const std::string& s)
{
    std::vector<std::string> lines;
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Trailing blanks do not survive capture-pane.
std::string rstrip(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

struct CellColour {
    int fg;  // 0-15, -1 default
    int bg;
    bool blink;
};

// Reads one row of `capture-pane -e` output into per-column colours. tmux
// carries the colours of one row into the next, so `cur` runs on.
std::vector<CellColour> parse_colours(const std::string& row, int columns, CellColour& cur)
{
    std::vector<CellColour> cells;
    size_t i = 0;
    // Stops at the requested width or at the row's end, whichever comes first, so a row whose
    // trailing blanks were dropped gives fewer cells than columns.
    while (i < row.size() && static_cast<int>(cells.size()) < columns) {
        if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
            // Treats each escape as a colour sequence ending in 'm'. When no 'm' follows, the
            // cells gathered so far are returned.
            size_t end = row.find('m', i);
            if (end == std::string::npos) break;
            std::string params = row.substr(i + 2, end - i - 2);
            std::vector<int> v;
            std::istringstream ps(params);
            std::string item;
            while (std::getline(ps, item, ';')) v.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
            // A bare ESC[m has no parameters and means reset, the same as ESC[0m.
            if (v.empty()) v.push_back(0);
            for (size_t k = 0; k < v.size(); ++k) {
                int p = v[k];
                if (p == 0)
                    cur = {-1, -1, false};
                else if (p >= 30 && p <= 37)
                    cur.fg = p - 30;
                else if (p >= 90 && p <= 97)
                    cur.fg = p - 90 + 8;
                else if (p >= 40 && p <= 47)
                    cur.bg = p - 40;
                else if (p >= 100 && p <= 107)
                    cur.bg = p - 100 + 8;
                else if (p == 39)
                    cur.fg = -1;
                else if (p == 49)
                    cur.bg = -1;
                else if (p == 5)
                    cur.blink = true;
                else if (p == 25)
                    cur.blink = false;
                else if ((p == 38 || p == 48) && k + 2 < v.size() && v[k + 1] == 5) {
                    (p == 38 ? cur.fg : cur.bg) = v[k + 2];
                    // Steps over the 5 and the palette index. Otherwise the 5 in 38;5;12 would be
                    // taken as blink.
                    k += 2;
                }
            }
            i = end + 1;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(row[i]);
        // The UTF-8 lead byte gives the length, so a box character such as E2 95 94 advances three
        // bytes but fills one cell.
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        cells.push_back(cur);
        i += len;
    }
    return cells;
}

class TmuxRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/vl_screen_tmux_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The private socket and the empty configuration keep the test apart from a tmux server or
        // settings the user already has.
        tmux = "tmux -f /dev/null -S " + dir + "/sock ";
        cells = dir + "/cells.txt";
    }
    void TearDown() override
    {
        // The server goes first, because its socket lies in the directory removed next.
        run(tmux + "kill-server 2>/dev/null");
        run("rm -rf " + dir);
    }
    bool wait_for_file(const std::string& path)
    {
        struct stat st;
        return poll_real_until([&] { return stat(path.c_str(), &st) == 0; }, std::chrono::milliseconds(20));
    }
    std::string dir, tmux, cells;
};

TEST_F(TmuxRenderTest, WhatTmuxShowsIsWhatTheCellsHold)
{
    std::string demo = std::string(VL_BINARY_DIR) + "/bin/screen_demo";
    std::string start = tmux +
                        "new-session -d -x 80 -y 25 -e LANG=C.UTF-8 "
                        "-e VELNOR_HEADLESS= '" +
                        demo + " --cells " + cells + "'";
    ASSERT_EQ(std::system(("LANG=C.UTF-8 " + start).c_str()), 0);
    ASSERT_TRUE(wait_for_file(cells)) << "demo did not draw";

    std::ifstream in(cells);
    std::vector<std::string> dump;
    std::string line;
    while (std::getline(in, line)) dump.push_back(line);
    // The dump is 25 rows of text, 25 rows of attributes as two hex digits per cell, and a final
    // line with the blink state.
    ASSERT_EQ(dump.size(), 51u);
    std::vector<std::string> want_text(dump.begin(), dump.begin() + 25);

    // tmux may not have read all of the frame yet: look again until it shows it.
    std::vector<std::string> shown;
    // The result of the poll is not used: if the text never agrees, the checks below name each row
    // that differs.
    poll_real_until(
        [&] {
            shown = split_lines(run(tmux + "capture-pane -p -t 0"));
            bool same = shown.size() >= 25;
            for (int r = 0; same && r < 25; ++r) same = rstrip(shown[r]) == rstrip(want_text[r]);
            return same;
        },
        std::chrono::milliseconds(20));
    ASSERT_GE(shown.size(), 25u);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(rstrip(shown[r]), rstrip(want_text[r])) << "row " << r;

    // Box characters of the frames reached the terminal as Unicode.
    EXPECT_NE(shown[0].find("\xe2\x95\x94"), std::string::npos);   // ╔
    EXPECT_NE(shown[7].find("\xe2\x94\x8c"), std::string::npos);   // ┌
    EXPECT_NE(shown[3].find("\xe2\x96\x88"), std::string::npos);   // █
    EXPECT_NE(shown[24].find("\xe2\x96\x91"), std::string::npos);  // ░ backdrop

    // Colours: every cell's foreground and background as the attribute says.
    std::vector<std::string> coloured = split_lines(run(tmux + "capture-pane -p -e -t 0"));
    ASSERT_GE(coloured.size(), 25u);
    int blink_on = dump[50] == "blink 1";
    int mismatches = 0;
    // Declared outside the row loop because a row may begin with colours set in an earlier one.
    CellColour carried{-1, -1, false};
    for (int r = 0; r < 25; ++r) {
        std::vector<CellColour> got = parse_colours(coloured[r], 80, carried);
        const std::string& attrs = dump[25 + r];
        // Covers just the columns tmux returned; cells it trimmed from the row's end are not
        // compared.
        for (int c = 0; c < static_cast<int>(got.size()); ++c) {
            int attr = std::stoi(attrs.substr(c * 2, 2), nullptr, 16);
            // Attribute 1E has low digit 14: its colour bits 6 map to ANSI 3, plus 8 for intensity
            // gives 11. The background 1 maps to 4.
            int fg = PC_TO_ANSI[attr & 7] + ((attr & 8) ? 8 : 0);
            // Bit 7 has two meanings. With blink off, 9E has background 4 + 8 = 12; with blink on,
            // the background stays 4 and the cell blinks.
            int bg = PC_TO_ANSI[(attr >> 4) & 7] + ((!blink_on && (attr & 0x80)) ? 8 : 0);
            bool blink = blink_on && (attr & 0x80);
            // tmux reports black on black as its defaults.
            int got_fg = got[c].fg < 0 ? 7 : got[c].fg;
            int got_bg = got[c].bg < 0 ? 0 : got[c].bg;
            if (got_fg != fg || got_bg != bg || got[c].blink != blink) {
                // The increment sits in the condition so that every mismatch is counted while only
                // the first five are printed.
                if (++mismatches <= 5)
                    ADD_FAILURE() << "row " << r << " col " << c << " attr " << attrs.substr(c * 2, 2) << " shown fg "
                                  << got[c].fg << " bg " << got[c].bg;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);

    run(tmux + "send-keys -t 0 q Enter");
}

}  // namespace
