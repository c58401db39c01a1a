// Menu command 33: a caller's text written into a file.
#include <cerrno>
#include <cstring>

#include "platform/fileio/shared_open.h"
#include "platform/terminal/terminal_hooks.h"
#include "session/logon/logon.h"
#include "session/logon/logon_hooks.h"
#include "session/paths/logs.h"
#include "session/paths/paths.h"
#include "session/prompts/display_codes.h"

namespace {

constexpr uint16_t PROMPT_WRITE_ERROR = 10;
constexpr int16_t MSGTMP_DELETE = 1;

}  // namespace

void write_text_file(const char* data)
{
    if (!data || !logon_hooks().edit_new_message_file()) return;
    char name[DOS_PATH_SIZE];
    const char* blank = strchr(data, ' ');
    size_t len = blank ? static_cast<size_t>(blank - data) : strlen(data);
    if (len >= sizeof name) return;
    memcpy(name, data, len);
    name[len] = 0;
    const char* header = blank ? blank + 1 : "";
    char path[DOS_PATH_SIZE];
    FILE* f = resolve_path(name, path, DIR_SCREENS) == 0 ? shared_open(path, "wb") : nullptr;
    if (!f) {
        log_file_error(name, errno);
        call_print_prompt(PROMPT_WRITE_ERROR);
        return;
    }
    if (header[0]) write_display_codes(header, f);
    logon_hooks().append_msgtmp(f, MSGTMP_DELETE);
    if (fclose(f) != 0) {
        log_file_error(path, errno);
        call_print_prompt(PROMPT_WRITE_ERROR);
    }
}
