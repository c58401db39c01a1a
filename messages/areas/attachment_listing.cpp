/*
 * Moves attached files between the caller and a message's directory, whose path make_attach_path
 * derives from a message number and an area. While a message is being composed, number 0 and the
 * negated area select the directory; a stored message uses its own number and area. attach_files
 * fills the composing directory by local copying or by upload and marks the header if files are
 * there afterwards. Listing and downloading later work from the directory's contents.
 */
#include "messages/areas/attachment_listing.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "layouts/prompt_numbers.h"
#include "platform/host/dos_path.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/file_base.h"
#include "store/msgbase/attachments.h"
#include "store/msgbase/msgbase.h"
#include "store/records/runstate.h"

namespace {

constexpr int16_t PATTERN_LINE_LENGTH = 80;

// The directory part of a file pattern ("C:\DOCS\*.TXT" -> "C:\DOCS"),
// or "." for a bare pattern.
std::string pattern_directory(const char* pattern)
{
    const char* cut = strrchr(pattern, '\\');
    if (!cut) cut = strrchr(pattern, ':');
    if (!cut) return ".";
    // The colon is kept and a dot added, so "C:*.TXT" gives "C:.", the current directory of that
    // drive.
    if (*cut == ':') return std::string(pattern, static_cast<size_t>(cut - pattern + 1)) + ".";
    return std::string(pattern, static_cast<size_t>(cut - pattern));
}

void copy_matching_files(const char* pattern, const char* compose_dir)
{
    std::string dir = pattern_directory(pattern);
    DOSFIND found;
    // The search yields bare file names, so the directory cut from the pattern is passed along
    // with each one.
    for (int r = find_first(pattern, 0, &found); r == 0; r = find_next(&found))
        copy_attach_file(found.name, dir.c_str(), compose_dir);
}

bool holds_files(const char* dos_dir)
{
    char pattern[MSG_PATH_SIZE * 2];
    snprintf(pattern, sizeof pattern, "%s\\*.*", dos_dir);
    DOSFIND found;
    if (find_first(pattern, 0, &found) != 0) return false;
    // One match is enough, and a search that is not run to its end has to be closed by hand.
    find_close(&found);
    return true;
}

}  // namespace

void attach_files(MSGHDR* header, int16_t area)
{
    char compose[MSG_PATH_SIZE];
    // Area 5 is passed as -5 with number 0, which keeps files being composed apart from those of
    // stored messages.
    if (make_attach_path(compose, sizeof compose, "", 0, static_cast<int16_t>(-area)) != 0) return;
    host_mkdir(compose, 0755);
    if (run_state().session.mode & MODE_LOCAL) {
        print_prompt(PROMPT_ATCH_FILESPEC);
        char line[PATTERN_LINE_LENGTH + 1] = "";
        input_line(line, PATTERN_LINE_LENGTH);
        // Spaces separate patterns, so "A.TXT B.*" is two patterns and a name containing a space
        // cannot be given.
        for (char* pattern = strtok(line, " "); pattern; pattern = strtok(nullptr, " "))
            copy_matching_files(pattern, compose);
    } else {
        // The caller sends them: an upload into the composing directory,
        // with no list entries and no credit.
        std::string target = std::string(compose) + "\\";
        file_base().upload_files(target.c_str());
    }
    // What lies in the directory decides, whatever the copying or the upload reported.
    if (!holds_files(compose)) {
        host_rmdir(compose);
        return;
    }
    header->attr |= MSGATTR_FILE_ATTACHED;
}

void show_attachment_line(const DOSFIND* found)
{
    char size[16], stamp[24];
    snprintf(size, sizeof size, "%ld", static_cast<long>(found->size));
    snprintf(stamp, sizeof stamp, "%ld", static_cast<long>(found->mtime));
    const char* arguments[] = {found->name, size, stamp};
    print_prompt_data(PROMPT_LIST_ATCH_FILES_FMT, 3, arguments);
}

void list_attachments(const MSGHDR* header, int16_t area)
{
    begin_list_output();
    print_prompt(PROMPT_LIST_ATCH_FILES_HDR);
    char pattern[MSG_PATH_SIZE];
    if (make_attach_path(pattern, sizeof pattern, "*.*", header->number, area) != 0) return;
    DOSFIND found;
    for (int r = find_first(pattern, 0, &found); r == 0; r = find_next(&found)) {
        if (out_state.flags & OUTF_ABORTED) {
            // Leaving the loop early skips the find_next that would have ended the search.
            find_close(&found);
            break;
        }
        show_attachment_line(&found);
    }
}

int16_t download_attachments(const MSGHDR* header, int16_t area, int16_t mark)
{
    char dir[MSG_PATH_SIZE];
    if (make_attach_path(dir, sizeof dir, "", header->number, area) != 0) return 0;
    // Both conditions must hold: a public message keeps its files even when mark is set.
    int16_t delete_after = (header->attr & MSGATTR_PRIVATE) && mark ? 1 : 0;
    return file_base().download_directory(dir, delete_after);
}
