/*
 * Writes one message to a newly created file in the system directory. The header goes through the
 * normal prompt output, which is diverted to the file for that one call, while the text is read
 * from the message base and written directly, line by line. export_message does not ask about
 * rights itself, so may_export_messages has to be asked before it.
 */
#include "messages/reader/msg_export.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "messages/reader/msg_header.h"
#include "platform/host/dos_path.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "session/sacs/sacs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr size_t NAME_INPUT = 81;
constexpr size_t WRAP_COLUMNS = 79;

// One text line without colour codes, wrapped at the last blank before
// the width (or cut at it when there is none).
void write_wrapped(FILE* f, const std::string& line)
{
    std::string plain;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == MSGTEXT_COLOR) {
            ++i;
            continue;
        }
        if (line[i] != '\r') plain += line[i];
    }
    while (plain.size() > WRAP_COLUMNS) {
        // Searching from index 79 lets a blank just after the 79th character be the cut, which
        // leaves a full line. A blank at index 0 would give an empty line, so it is passed over.
        size_t cut = plain.rfind(' ', WRAP_COLUMNS);
        if (cut == std::string::npos || cut == 0) cut = WRAP_COLUMNS;
        std::fprintf(f, "%s\n", plain.substr(0, cut).c_str());
        plain.erase(0, cut < plain.size() && plain[cut] == ' ' ? cut + 1 : cut);
    }
    // Runs for an empty line too, which keeps the blank lines between paragraphs.
    std::fprintf(f, "%s\n", plain.c_str());
}

}  // namespace

bool is_bare_file_name(const char* name)
{
    // Refusing a leading dot shuts out "." and ".."; the loop below shuts out slashes, backslashes
    // and colons.
    if (!name || !name[0] || name[0] == '.') return false;
    for (const char* p = name; *p; ++p) {
        // isalnum is undefined for negative values, which a plain char above 127 may have.
        unsigned char c = static_cast<unsigned char>(*p);
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') return false;
    }
    return true;
}

bool may_export_messages()
{
    if (!is_cosysop()) return false;
    const SESSION& s = run_state().session;
    if (s.mode & MODE_LOCAL) return true;
    char alias[sizeof s.user.alias + 1], sysop[sizeof run_state().config.sysop_name + 1];
    get_text_field(alias, sizeof alias, s.user.alias);
    get_text_field(sysop, sizeof sysop, run_state().config.sysop_name);
    // Without the first test an empty alias would match an empty sysop name.
    return alias[0] && strcasecmp(alias, sysop) == 0;
}

void export_message(const MSGHDR* header, const MSGAREAHOLD* files)
{
    print_prompt(PROMPT_XPORT_MSG);
    char name[NAME_INPUT + 1] = "";
    input_line(name, static_cast<int16_t>(NAME_INPUT));
    if (run_state().session.logged_off || name[0] == '\0') return;
    if (!is_bare_file_name(name)) {
        out_printf("Give a plain file name; the file is made in the system directory.\n");
        return;
    }
    char dos[82], host[1024];
    // O_EXCL makes the open fail when the name exists, so an existing file is never overwritten;
    // that ends in the write error prompt.
    int fd = -1;
    if (make_path(dos, sizeof dos, name, DIR_SYSTEM) == 0 && dos_to_host_path(dos, host, sizeof host) == 0)
        fd = ::open(host, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
    FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!f) {
        // When fdopen fails the descriptor is still open and has to be closed here.
        if (fd >= 0) ::close(fd);
        print_prompt(PROMPT_WRITE_ERROR);
        return;
    }
    // Saved before the diversion and put back right after the header, so that later output goes
    // where it went before.
    OUTSTATE saved = out_state;
    FILE* saved_capture = capture_file;
    capture_file = f;
    out_state.flags |= OUTF_CAPTURE_ONLY | OUTF_CAPTURE_NO_ESC;
    out_state.page_lines = 0;
    out_state.highlight = nullptr;
    show_msg_header(header, &files->record, nullptr, 0);
    std::fflush(f);
    capture_file = saved_capture;
    restore_output_state(&saved);
    std::string text;
    // If the text cannot be read, the file stays with the header alone.
    if (read_msg_text(files, header, &text) == MSG_OK) {
        size_t at = 0;
        while (at < text.size()) {
            size_t nl = text.find('\n', at);
            std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
            at = nl == std::string::npos ? text.size() : nl + 1;
            if (!line.empty() && line[0] == MSGTEXT_KLUDGE) continue;
            if (line.compare(0, 9, "SEEN-BY: ") == 0) continue;
            write_wrapped(f, line);
        }
    }
    std::fclose(f);
}
