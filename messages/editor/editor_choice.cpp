/*
 * Picks the editor for a caller, runs it on msgtmp and supplies the text helpers that the editors
 * share. edit_new_message_file clears msgtmp and goes on through edit_message_file to run_editor;
 * whether msgtmp exists afterwards is the result. Text from outside takes two steps:
 * upload_text_file stores it as a numbered temporary file and returns the number, and
 * copy_tmp_text filters that file into the text and deletes it.
 */
#include <cstdio>
#include <cstring>

#include "layouts/prompt_numbers.h"
#include "layouts/session.h"
#include "messages/editor/editor.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/caller_extras.h"
#include "session/providers/file_base.h"
#include "session/sacs/sacs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr int TMP_NAME_MAX = 65535;
constexpr size_t COPY_BLOCK = 256;
constexpr int ZMODEM = 6;  // built-in transfer type of receive_internal
constexpr uint8_t ESC = 27;

// An empty result means that no path could be made; both callers test for it before touching a
// file.
std::string msgtmp()
{
    char path[DOS_PATH_SIZE];
    return make_path(path, "msgtmp", DIR_TEMP) == 0 ? path : "";
}

int import_local_file(const char* target)
{
    print_prompt(PROMPT_IMPORT_TEXT_MSG);
    char source[81] = {};
    input_line(source, 80);
    if (!source[0]) return -1;
    FILE* in = shared_open(source, "rb");
    if (in == nullptr) return -1;
    FILE* out = shared_open(target, "wb");
    if (out == nullptr) {
        fclose(in);
        return -1;
    }
    char buf[4096];
    size_t n;
    bool ok = true;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0)
        if (fwrite(buf, 1, n, out) != n) ok = false;
    fclose(in);
    // Buffered data may fail to reach the disk as late as the close, so its result counts as well.
    if (fclose(out) != 0) ok = false;
    return ok ? 0 : -1;
}

}  // namespace

std::string caller_signature(int real_name) { return caller_extras().caller_signature(real_name); }

void append_signature(FILE* out, int real_name)
{
    std::string sig = caller_signature(real_name);
    size_t at = 0;
    while (at < sig.size()) {
        // The last line gets its LF even when the signature lacks one: "a\nb" gives two ended
        // lines, and "a\n" gives one with no blank line after it.
        size_t nl = sig.find('\n', at);
        std::string line = sig.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        fputs(line.c_str(), out);
        fputc('\n', out);
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
}

void run_editor(const char* path, int flags)
{
    const SESSION& s = run_state().session;
    uint16_t emulation = (s.mode & MODE_EMULATION) >> MODE_EMULATION_SHIFT;
    if (s.user.editor != 0 && (emulation == MODE_EMU_ANSI || emulation == MODE_EMU_AVATAR)) {
        // Any result other than 0 falls through to the line editor, so the caller still gets to
        // write.
        if (edit_fullscreen(path, flags) == 0) return;
    }
    line_editor(path, flags);
}

int edit_message_file(int flags)
{
    set_page_length(0, 0);
    std::string path = msgtmp();
    int result = EDIT_NOT_SAVED;
    // The first character of the DOS path is the drive letter, which is what the disk test takes.
    if (!path.empty() && !is_disk_low(path[0])) {
        run_editor(path.c_str(), flags);
        if (host_exists(path.c_str())) result = EDIT_SAVED;
    }
    // The test's own answer is dropped; it is run so that its outcome is left for a later menu
    // condition.
    sacs_test_user(result == EDIT_SAVED ? "1" : "0", &run_state().session.user, 0);
    return result;
}

int edit_new_message_file(int flags)
{
    std::string path = msgtmp();
    // Without this the editor would load the text left from an earlier message.
    if (!path.empty()) host_unlink(path.c_str());
    return edit_message_file(flags);
}

int find_free_tmp_name(char* path)
{
    for (int n = 1; n <= TMP_NAME_MAX; ++n) {
        char name[16];
        snprintf(name, sizeof name, "%d.tmp", n);
        // path is rewritten on each try, so on success it holds the free name that
        // upload_text_file then writes to.
        if (make_path(path, DOS_PATH_SIZE, name, DIR_TEMP) != 0) return 0;
        if (!host_exists(path)) return n;
    }
    return 0;
}

int upload_text_file()
{
    char path[DOS_PATH_SIZE];
    int n = find_free_tmp_name(path);
    if (n == 0) return 0;
    const SESSION& s = run_state().session;
    bool local = (s.mode & MODE_LOCAL) != 0;
    // A local caller imports from the host's disk without being asked, a remote co-sysop may
    // choose to, and everyone else sends the file by Zmodem.
    bool import = local;
    if (!import && is_cosysop()) {
        out_printf("Import file from host computer?");
        import = get_yes_no(1) == 1;
    }
    if (import) {
        if (import_local_file(path) != 0) return 0;
    } else if (file_base().receive_internal(ZMODEM, path, "Zmodem") < 0) {
        return 0;
    }
    // A transfer that reported no error still counts as nothing received if the file is not there.
    return host_exists(path) ? n : 0;
}

void copy_tmp_text(FILE* out, int n, int flags)
{
    char path[DOS_PATH_SIZE], name[16];
    snprintf(name, sizeof name, "%d.tmp", n);
    if (make_path(path, name, DIR_TEMP) != 0) return;
    FILE* in = shared_open(path, "rb");
    if (in == nullptr) return;
    unsigned char buf[COPY_BLOCK];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, in)) > 0) {
        for (size_t i = 0; i < got; ++i) {
            unsigned char c = buf[i];
            // No byte that could act on a reader's screen: control bytes
            // (ESC too) go, and with seven-bit text everything above 126.
            if (c < 32 && c != '\n') continue;
            if (c == ESC) continue;
            if (c == 127) continue;
            // Byte 200 is dropped with the flag set and kept without it.
            if ((flags & EDITF_SEVEN_BIT) && c > 126) continue;
            fputc(c, out);
        }
    }
    fclose(in);
    // The number is used up here: a second call with the same n finds no file and adds nothing.
    host_unlink(path);
}
