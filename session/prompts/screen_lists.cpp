// Screen lists: the data of menu command 1 and of queued help screens.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal/outstate.h"
#include "session/prompts/display_files.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_store.h"
#include "session/prompts/screen_lists.h"
#include "session/providers/file_base.h"
#include "session/providers/message_base.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

// "/T=" option bits.
constexpr int SHOW_KIND = 0x07;
constexpr int SHOW_ASC = 1, SHOW_ANS = 2, SHOW_RIP = 3, SHOW_LST = 4, SHOW_AVT = 5;
constexpr int SHOW_MSG_SCREEN = 6, SHOW_FILE_SCREEN = 7;
constexpr int SHOW_NO_STOP = 0x08;
constexpr int SHOW_WAIT = 0x10;
constexpr int SHOW_IF_EXISTS = 0x20;
constexpr int SHOW_CODES_AS_TEXT = 0x40;
constexpr int SHOW_COLOR_AS_TEXT = 0x80;

int list_options(const std::string& list)
{
    size_t t = list.find("/T=");
    return t == std::string::npos ? 0 : std::atoi(list.c_str() + t + 3);
}

// The name of one entry: without "/T=" and its digits, cut at "/ALL",
// without the blanks around it.
std::string entry_name(std::string s)
{
    size_t t = s.find("/T=");
    if (t != std::string::npos) {
        size_t e = t + 3;
        while (e < s.size() && s[e] >= '0' && s[e] <= '9') ++e;
        s.erase(t, e - t);
    }
    size_t all = s.find("/ALL");
    if (all != std::string::npos) s.erase(all);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    size_t a = s.find_first_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a);
}

std::vector<std::string> split_entries(const std::string& list)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        out.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

uint16_t emulation() { return session_emulation(run_state().session); }

bool is_ans_name(const std::string& entry)
{
    std::string name = entry_name(entry);
    size_t dot = name.rfind('.');
    return dot != std::string::npos && strncasecmp(name.c_str() + dot + 1, "ANS", 3) == 0;
}

// The forced variant's extension and kind bit, or false when the caller's
// terminal cannot show it.
bool forced_variant(int kind, const char** ext, uint16_t* bit)
{
    const SESSION& s = run_state().session;
    switch (kind) {
    case SHOW_ASC:
        *ext = ".ASC";
        *bit = DISPF_ASC;
        return true;
    case SHOW_ANS:
        *ext = ".ANS";
        *bit = DISPF_ANS;
        return emulation() != MODE_EMU_ASCII;
    case SHOW_RIP:
        *ext = ".RIP";
        *bit = DISPF_RIP;
        return s.rip_version[0] != 0;
    case SHOW_LST:
        *ext = ".LST";
        *bit = DISPF_LST;
        return true;
    case SHOW_AVT:
        *ext = ".AVT";
        *bit = DISPF_AVT;
        return emulation() == MODE_EMU_AVATAR;
    default:
        *ext = "";
        *bit = 0;
        return true;
    }
}

// The area's own screen name for kinds 6 and 7; false when there is none.
bool area_screen_name(int kind, std::string* name)
{
    char out[DOS_PATH_SIZE] = "";
    if (kind == SHOW_FILE_SCREEN)
        file_base().get_xfer_menu_name(run_state().session.file_area, out);
    else
        message_base().get_msg_menu_name(run_state().session.msg_area, out);
    *name = out;
    return !name->empty();
}

void show_one(const std::string& entry, int options)
{
    std::string name = entry_name(entry);
    int kind = options & SHOW_KIND;
    if ((kind == SHOW_MSG_SCREEN || kind == SHOW_FILE_SCREEN) && !area_screen_name(kind, &name)) return;
    if (name.empty()) return;
    const char* ext;
    uint16_t bit;
    if (!forced_variant(kind, &ext, &bit)) return;
    char path[DOS_PATH_SIZE];
    if (resolve_path((name + ext).c_str(), path, DIR_SCREENS) != 0) return;
    if ((options & SHOW_IF_EXISTS) && probe_display_file(path) == 0) return;
    uint16_t flags = 0;
    if (options & SHOW_CODES_AS_TEXT) flags |= OUTF_CODES_AS_TEXT;
    if (options & SHOW_COLOR_AS_TEXT) flags |= OUTF_COLOR_AS_TEXT;
    uint16_t before = out_state.flags & flags;
    out_state.flags |= flags;
    display_file(path, static_cast<uint16_t>(bit | ((options & SHOW_NO_STOP) ? DISPLAY_QUIET : 0)));
    out_state.flags = static_cast<uint16_t>((out_state.flags & ~flags) | before);
    if (options & SHOW_WAIT) pause_prompt(0);
}

}  // namespace

void show_screen_list(const char* list_text)
{
    std::string list = list_text ? list_text : "";
    std::vector<std::string> entries = split_entries(list);
    if (entries.size() == 1) {
        show_one(list, list_options(list));
        return;
    }
    if (list.find("/ALL") != std::string::npos) {
        for (const std::string& e : entries) show_screen_list(e.c_str());
        return;
    }
    // One entry drawn at random; an .ANS entry is drawn again for a plain
    // ASCII caller, which is the same as drawing among the others. With
    // nothing else to draw, nothing is shown.
    std::vector<std::string> usable;
    for (const std::string& e : entries)
        if (emulation() != MODE_EMU_ASCII || !is_ans_name(e)) usable.push_back(e);
    if (usable.empty()) return;
    show_screen_list(usable[prompt_random_below(static_cast<uint32_t>(usable.size()))].c_str());
}
