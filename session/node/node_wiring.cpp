#include <unistd.h>

#include <cstdio>

#include "platform/fileio/fileio_hooks.h"
#include "platform/host/host_clock.h"
#include "platform/input/bios_keyboard.h"
#include "platform/input/mouse.h"
#include "platform/input/wait_event.h"
#include "platform/modem/modem_hooks.h"
#include "platform/screen/window.h"
#include "platform/serial/fossil.h"
#include "platform/sound/tone_queue.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"
#include "platform/uart/pc_machine.h"
#include "platform/uart/uart_driver.h"
#include "session/checks/install_checks.h"
#include "session/node/node.h"
#include "session/node/node_line.h"
#include "session/paths/paging.h"
#include "session/paths/sessutil_hooks.h"
#include "session/prompts/prompt_input.h"
#include "session/records/run_state_hooks.h"
#include "session/runstate.h"
#include "session/sacs/sacs.h"
#include "session/stats/sysstat_file.h"
#include "session/stats/wfc_status.h"
#include "session/waiting/wait_for_call.h"

namespace {

FOSSILWAITSYNC fossil_sync{};
uint16_t input_seen = 0;

void exit_with_text(int errorlevel, const char* text) { exit_program(errorlevel, "%s", text ? text : ""); }

const CONFIG* config_in_force() { return &run_state().config; }

// The serial work the interrupts did on a PC: the driver moves its bytes,
// the idle loop learns which descriptor to wait on. Bytes that arrived in
// this pass make the loop look again at once instead of sleeping.
int64_t run_serial_work()
{
    fossil_service();
    if (serial_driver_installed()) pump_pc_machine(pc_machine());
    int64_t now = host_monotonic_ms();
    int64_t due = sync_fossil_wait(&fossil_sync, wait_add_fd, wait_remove_fd, now);
    uint16_t count = fossil_input_count();
    if (count != 0 && count != input_seen) {
        input_seen = count;
        return now;
    }
    input_seen = count;
    int64_t tones = tone_run_due();
    if (tones >= 0 && (due < 0 || tones < due)) due = tones;
    return due;
}

void print_text(const char* text, int codes_as_text)
{
    uint16_t old = out_state.flags;
    if (codes_as_text) out_state.flags |= OUTF_CODES_AS_TEXT;
    out_printf("%s", text);
    out_state.flags = uint16_t((out_state.flags & ~OUTF_CODES_AS_TEXT) | (old & OUTF_CODES_AS_TEXT));
}

int key_waiting() { return is_key_waiting(); }
int read_char() { return get_char(); }
int local_key() { return bios_key_waiting(); }
int read_local() { return bios_read_key(); }
int read_local_or_none() { return bios_key_waiting() ? bios_read_key() : -1; }
int line_byte() { return int(fossil_recv_wait() & 0xFF); }

void redraw_wfc() { draw_wfc_screen(1); }

void show_status(const char* text) { show_wfc_status(text); }

// The notice a supervisor (a script, a test) waits for: a line on standard
// error each time the node is ready for the next call.
void announce_waiting()
{
    if (isatty(2)) return;  // the sysop's console shows the screen itself
    std::fprintf(stderr, "VLNR node %d waiting for calls on telnet port %u\n", int(run_state().node_number),
                 node_telnet_port());
}

}  // namespace

void install_node_wiring()
{
    // The program installs the layers above the node after this and then
    // calls run_node, which calls this again: a second install would
    // overwrite the session reset table the logon put in.
    static bool installed = false;
    if (installed) return;
    installed = true;
    install_run_state_file_hooks();
    install_terminal_writer();
    install_sessutil_terminal_hooks();
    install_session_reset_hooks();
    install_prompt_hooks();
    install_sacs_hooks();
    install_mouse_screen_hooks();

    SESSUTILHOOKS su = sessutil_hooks();
    su.exit_program = exit_with_text;
    set_sessutil_hooks(&su);

    screen_hooks.fatal_exit = exit_with_text;

    MODEMHOOKS mh = modem_hooks();
    mh.exit_program = exit_with_text;
    mh.show_wfc_status = show_status;
    mh.read_local_key = read_local_or_none;
    set_modem_hooks(&mh);

    STATSHOOKS sh{redraw_wfc};
    set_stats_hooks(&sh);

    CHECKHOOKS ch{};
    ch.exit_program = exit_with_text;
    set_check_hooks(&ch);

    FILEIOHOOKS fh = fileio_hooks();
    fh.print = print_text;
    fh.is_key_waiting = key_waiting;
    fh.get_char = read_char;
    fh.local_key_ready = local_key;
    fh.read_local_key = read_local;
    fh.read_line_byte = line_byte;
    set_fileio_hooks(&fh);

    set_local_key_probe(local_key);
    input_hooks.config = config_in_force;
    input_hooks.run_due_work = run_serial_work;
    wfc_waiting_notice = announce_waiting;
}
