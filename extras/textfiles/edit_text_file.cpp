// Menu command 160: a text file edited in the full-screen editor.
#include <cstdio>
#include <string>

#include "extras/textfiles/text_files.h"
#include "layouts/prompt_numbers.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/terminal/terminal.h"
#include "session/dispatch/dispatch.h"
#include "session/paths/session_util.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/message_base.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

// The editor's flags: load the text there is, and drop its colour codes.
constexpr int EDIT_LOAD = 0x10;
constexpr int EDIT_STRIP_COLORS = 0x06;

// Copies in chunks, replacing what the destination held. On false the destination may be left
// partly written, so the caller has to remove it.
bool copy_whole(const char* from, const char* to)
{
    FILE* in = shared_open(from, "rb");
    if (in == nullptr) return false;
    FILE* out = shared_open(to, "wb");
    if (out == nullptr) {
        fclose(in);
        return false;
    }
    char buffer[8192];
    bool ok = true;
    // After a short write the loop still reads to the end, but ok stays false.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, in)) > 0;)
        if (fwrite(buffer, 1, n, out) != n) ok = false;
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    if (ferror(in)) ok = false;
    fclose(in);
    // Buffered bytes may reach the disk only at fclose, so a full disk can first show here.
    if (fclose(out) != 0) ok = false;
    return ok;
}

}  // namespace

int edit_text_file_command(MENUCMD* command)
{
    char path[DOS_PATH_SIZE];
    if (!command_file_path(
            command->data, [] { print_input_prompt(PROMPT_EDIT_FILENAME); }, path))
        return FEATURE_DONE;
    const SESSION& s = run_state().session;
    uint16_t emulation = session_emulation(s);
    // Both are needed: a nonzero editor setting in the user record and an ANSI or Avatar session.
    if (s.user.editor == 0 || (emulation != MODE_EMU_ANSI && emulation != MODE_EMU_AVATAR)) {
        out_printf("Sorry, you need to be able to use the full screen editor\n");
        return FEATURE_DONE;
    }
    print_input_text("Do you want to strip color codes?");
    int strip = get_yes_no(1);
    // A caller who dropped at the question leaves before msgtmp is touched.
    if (run_state().session.logged_off) return FEATURE_DONE;
    // The editor works on msgtmp; a saved text replaces the file through a
    // new file renamed into place, so an abandoned edit changes nothing.
    char tmp[DOS_PATH_SIZE];
    if (make_path(tmp, "msgtmp", DIR_TEMP) != 0) return FEATURE_DONE;
    // A leftover msgtmp would otherwise be loaded as the text when path does not exist yet, since
    // the copy below is then skipped.
    host_unlink(tmp);
    if (host_exists(path) && !copy_whole(path, tmp)) {
        log_file_error(path, 5);
        print_prompt(PROMPT_READ_ERROR);
        return FEATURE_DONE;
    }
    // Answering yes gives 0x10 | 0x06 = 0x16; otherwise the flags stay 0x10.
    int flags = EDIT_LOAD | (strip == 1 ? EDIT_STRIP_COLORS : 0);
    if (message_base().edit_message_file(flags) != 0 || !host_exists(tmp)) {
        host_unlink(tmp);
        return FEATURE_DONE;
    }
    // The new file sits beside the old one, NEWS.TXT~ for NEWS.TXT, so the rename stays within one
    // directory.
    std::string fresh = std::string(path) + "~";
    // The rename runs only after a complete copy, so a failed copy never replaces the file.
    bool ok = copy_whole(tmp, fresh.c_str()) && host_rename(fresh.c_str(), path) == 0;
    host_unlink(tmp);
    if (!ok) {
        host_unlink(fresh.c_str());
        log_file_error(path, 5);
        print_prompt(PROMPT_WRITE_ERROR);
        return FEATURE_DONE;
    }
    log_caller("Edited %s", path);
    return FEATURE_DONE;
}
