// Menu command 33: a caller's text written into a file.
#include <cerrno>
#include <cstring>

#include "layouts/prompt_numbers.h"
#include "platform/fileio/shared_open.h"
#include "session/logon/logon.h"
#include "session/prompts/display_codes.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/caller_extras.h"
#include "session/providers/message_base.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"

void write_text_file(const char* data)
{
    // Any result but 0 from the editor ends the command before a file is touched.
    if (!data || message_base().edit_new_message_file(0) != 0) return;
    char name[DOS_PATH_SIZE];
    // Split at the first blank: 2:\notes.txt Hello there gives the name 2:\notes.txt and the
    // header Hello there.
    const char* blank = strchr(data, ' ');
    size_t len = blank ? static_cast<size_t>(blank - data) : strlen(data);
    // The name must leave room for its closing NUL.
    if (len >= sizeof name) return;
    memcpy(name, data, len);
    name[len] = 0;
    const char* header = blank ? blank + 1 : "";
    char path[DOS_PATH_SIZE];
    FILE* f = resolve_path(name, path, DIR_SCREENS) == 0 ? shared_open(path, "wb") : nullptr;
    if (!f) {
        log_file_error(name, errno);
        print_prompt(PROMPT_WRITE_ERROR);
        return;
    }
    if (header[0]) write_display_codes(header, f);
    caller_extras().append_msgtmp(f, MSGTMP_DELETE);
    // Buffered output may reach the disk only at the close, so a full disk can show up here.
    if (fclose(f) != 0) {
        log_file_error(path, errno);
        print_prompt(PROMPT_WRITE_ERROR);
    }
}
