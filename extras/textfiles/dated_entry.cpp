// Menu command 163: a new entry, dated, at the head of a journal file,
// optionally drawn as the rows of a striped box.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "extras/textfiles/text_files.h"
#include "layouts/prompt_numbers.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/terminal/terminal.h"
#include "platform/textconv/textconv.h"
#include "session/dispatch/dispatch.h"
#include "session/paths/session_util.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/message_base.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr uint8_t ROW_DARK = 0x70;
constexpr uint8_t ROW_LIGHT = 0x20;
constexpr int BOX_WIDTH = 70;
constexpr int PLAIN_WIDTH = 70;
constexpr int FULL_SCREEN_WIDTH = 78;
constexpr int BOXED_EDITOR_FLAGS = 0x84;

// An attribute of 0 means plain output and must not come through here, as it would turn into a
// dark row.
uint8_t next_row(uint8_t attr) { return attr == ROW_DARK ? ROW_LIGHT : ROW_DARK; }

// Removes colour codes (0x10 and the byte after it) and every other
// control byte: a box row holds plain text only.
std::string plain_text(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<uint8_t>(text[i]);
        if (c == COLOR_CODE) {
            ++i;
            continue;
        }
        if (c >= 0x20) out.push_back(text[i]);
    }
    return out;
}

// The sibling of path with its extension (".xxx", or none) replaced.
std::string sibling(const std::string& path, const char* ext)
{
    // An extension is recognised only with its dot fourth from the end: "news.txt" becomes
    // "news.new", while "a.c" becomes "a.c.new".
    size_t n = path.size();
    if (n >= 4 && path[n - 4] == '.') return path.substr(0, n - 4) + ext;
    return path + ext;
}

// The entry's file (command_file_path) and the box option after a blank.
bool entry_path(const char* data, std::string* path, bool* boxed)
{
    std::string name = data;
    *boxed = false;
    size_t blank = name.find(' ');
    if (blank != std::string::npos) {
        // For "log.txt /G" the name is "log.txt" and the box is on. Only two characters are
        // compared, so "/Gx" works as well. Data that starts with a blank leaves an empty name,
        // and the caller is asked for one.
        std::string option = name.substr(blank);
        size_t at = option.find_first_not_of(' ');
        *boxed = at != std::string::npos && (option.compare(at, 2, "/G") == 0 || option.compare(at, 2, "/g") == 0);
        name.resize(blank);
    }
    char out[DOS_PATH_SIZE];
    if (!command_file_path(
            name.c_str(), [] { print_input_text("Enter filename:%s", ""); }, out))
        return false;
    *path = out;
    return true;
}

}  // namespace

// An attribute of 0 writes the text as it is. Otherwise the text is padded or cut to 70 characters
// and framed, and the attribute moves on to the next stripe. The row's layout matters later: byte
// 5 is a colour code and byte 6 the attribute, which dated_entry_command relies on to restripe old
// rows.
void write_journal_line(const char* text, FILE* f, uint8_t* attr)
{
    if (*attr == 0) {
        fprintf(f, "%s\n", text);
        return;
    }
    fprintf(f, "%cp|o|%c%c %-*.*s %cp|o|%c%c\n", COLOR_CODE, COLOR_CODE, *attr, BOX_WIDTH, BOX_WIDTH, text, COLOR_CODE,
            COLOR_CODE, 0x07);
    *attr = next_row(*attr);
}

// Breaks one line into pieces by visible characters; colour codes and escape sequences take no
// room. The width must be at least 3, or a piece without a blank could make no progress.
void wrap_journal_text(const char* line, FILE* f, int width, uint8_t* attr)
{
    std::string text = line;
    if (*attr != 0) {
        text = plain_text(text);
        width = BOX_WIDTH;
    }
    // Also reached when plain_text removed everything, so such a line still gives one row.
    if (text.empty()) {
        write_journal_line("", f, attr);
        return;
    }
    size_t start = 0;
    size_t i = 0;
    int count = 0;
    size_t blank = std::string::npos;
    while (i < text.size()) {
        auto c = static_cast<uint8_t>(text[i]);
        if (c == COLOR_CODE) {
            i += 2;
            continue;
        }
        if (c == 0x1B) {
            // Skips the bracket, digits and semicolons of the sequence, then its final letter.
            ++i;
            while (i < text.size() && std::strchr("[0123456789;", text[i]) != nullptr) ++i;
            ++i;
            continue;
        }
        if (c == ' ') blank = i;
        // With a width of 70 the break comes at the 69th visible character, so a written piece has
        // at most 68.
        if (++count < width - 1) {
            ++i;
            continue;
        }
        // The cut falls at the last blank, which is dropped. A piece without one is cut before the
        // current character, which then starts the next piece.
        size_t cut = blank != std::string::npos ? blank : i;
        write_journal_line(text.substr(start, cut - start).c_str(), f, attr);
        start = blank != std::string::npos ? cut + 1 : cut;
        i = start;
        count = 0;
        blank = std::string::npos;
    }
    if (start < text.size()) write_journal_line(text.substr(start).c_str(), f, attr);
}

// Writes the dated entry from msgtmp first and the old journal after it, then swaps the files.
// Each way out after the activity is changed puts the former one back.
int dated_entry_command(MENUCMD* command)
{
    std::string path;
    bool boxed = false;
    if (!entry_path(command->data, &path, &boxed)) return FEATURE_DONE;
    int16_t activity = get_activity();
    set_activity(ACT_STAMP_EDIT);
    if (message_base().edit_new_message_file(boxed ? BOXED_EDITOR_FLAGS : 0) != 0) {
        set_activity(activity);
        return FEATURE_DONE;
    }
    char tmp[DOS_PATH_SIZE];
    FILE* text = make_path(tmp, "msgtmp", DIR_TEMP) == 0 ? shared_open(tmp, "rb") : nullptr;
    // The journal is written whole as a new file and renamed into place, so
    // a failure on the way leaves the old one as it was.
    std::string fresh = sibling(path, ".new");
    FILE* out = text != nullptr ? shared_open(fresh.c_str(), "wt") : nullptr;
    if (out == nullptr) {
        // The log names the file that failed: the new journal if the entry's text could be opened,
        // else the temporary file.
        log_file_error(text != nullptr ? fresh.c_str() : tmp, 5);
        print_prompt(PROMPT_WRITE_ERROR);
        if (text != nullptr) fclose(text);
        host_unlink(tmp);
        set_activity(activity);
        return FEATURE_DONE;
    }
    // One attribute runs through the date, the text and the old rows, so the stripes alternate
    // without a break.
    uint8_t attr = boxed ? ROW_DARK : 0;
    time_t now = host_now();
    struct tm local {};
    localtime_r(&now, &local);
    char date[40];
    strftime(date, sizeof date, "%m/%d/%y at %I:%M %p", &local);
    write_journal_line(date, out, &attr);
    write_journal_line("", out, &attr);
    int width = boxed ? BOX_WIDTH : run_state().session.user.editor != 0 ? FULL_SCREEN_WIDTH : PLAIN_WIDTH;
    int held_blank = 0;
    char* line = nullptr;
    for (read_text_line(&line, text); line != nullptr; read_text_line(&line, text)) {
        if (line[0] == '\0') {
            // Blank lines are held back until more text follows, so those at the end of the entry
            // are dropped and the single blank line after the loop takes their place.
            ++held_blank;
            continue;
        }
        for (; held_blank > 0; --held_blank) write_journal_line("", out, &attr);
        wrap_journal_text(line, out, width, &attr);
    }
    write_journal_line("", out, &attr);
    fclose(text);
    host_unlink(tmp);
    // A journal that does not open adds nothing, and the result then holds the new entry alone.
    FILE* old = shared_open(path.c_str(), "rt");
    if (old != nullptr) {
        for (read_text_line(&line, old); line != nullptr; read_text_line(&line, old)) {
            // An old box row carries on the stripes of the new ones.
            if (boxed && std::strlen(line) > 6 && static_cast<uint8_t>(line[5]) == COLOR_CODE) {
                line[6] = static_cast<char>(attr);
                attr = next_row(attr);
            }
            fprintf(out, "%s\n", line);
        }
        fclose(old);
    }
    // Buffered output can fail as late as the flush or the close, so both results count before the
    // old journal is replaced.
    bool ok = fflush(out) == 0 && !ferror(out);
    if (fclose(out) != 0) ok = false;
    // The rename is tried only after a complete write; if either fails, the new file is removed.
    if (!ok || host_rename(fresh.c_str(), path.c_str()) != 0) {
        log_file_error(path.c_str(), 5);
        print_prompt(PROMPT_WRITE_ERROR);
        host_unlink(fresh.c_str());
    } else {
        log_caller("Time stamp edited %s", path.c_str());
    }
    set_activity(activity);
    return FEATURE_DONE;
}
