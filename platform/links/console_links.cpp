/*
 * Fills the CONSOLELINK table with the platform's functions, through small wrappers where a call
 * needs adapting, and supplies the work the idle loop runs before each sleep. That work shares
 * fossil_sync and input_seen between passes.
 */
#include "platform/links/console_links.h"

#include "platform/host/host_clock.h"
#include "platform/input/bios_keyboard.h"
#include "platform/input/mouse.h"
#include "platform/input/wait_event.h"
#include "platform/serial/fossil.h"
#include "platform/sound/tone_queue.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "platform/uart/pc_machine.h"
#include "platform/uart/uart_driver.h"

namespace {

FOSSILWAITSYNC fossil_sync{};
uint16_t input_seen = 0;

void print_text(const char* text, int codes_as_text)
{
    uint16_t old = out_state.flags;
    if (codes_as_text) out_state.flags |= OUTF_CODES_AS_TEXT;
    out_printf("%s", text);
    // Only the OUTF_CODES_AS_TEXT bit is put back; changes out_printf made to other flags stay.
    out_state.flags = uint16_t((out_state.flags & ~OUTF_CODES_AS_TEXT) | (old & OUTF_CODES_AS_TEXT));
}

int key_waiting() { return is_key_waiting(); }
int read_char() { return get_char(); }
int local_key_waiting() { return bios_key_waiting(); }
int read_local() { return bios_read_key(); }
int line_byte() { return int(fossil_recv_wait() & 0xFF); }

}  // namespace

int64_t run_platform_due_work()
{
    fossil_service();
    if (serial_driver_installed()) pump_pc_machine(pc_machine());
    int64_t now = host_monotonic_ms();
    int64_t due = sync_fossil_wait(&fossil_sync, wait_add_fd, wait_remove_fd, now);
    uint16_t count = fossil_input_count();
    // Only a changed count asks for an immediate pass. If 5 bytes stay unread, the first pass
    // returns now and skips the tones; the next sees 5 again and goes on, so unread input does not
    // keep the loop from sleeping.
    if (count != 0 && count != input_seen) {
        input_seen = count;
        return now;
    }
    input_seen = count;
    int64_t tones = tone_run_due();
    // A negative time means nothing is due, so it must not win the comparison.
    if (tones >= 0 && (due < 0 || tones < due)) due = tones;
    return due;
}

const CONSOLELINK CONSOLELINK_PLATFORM = {
    .print = print_text,
    .is_key_waiting = key_waiting,
    .get_char = read_char,
    .local_key_ready = local_key_waiting,
    .read_local_key = read_local,
    .read_line_byte = line_byte,
    .write_local_text = win_write,
    .hide_mouse = mouse_hide,
    .show_mouse = mouse_show,
    .run_due_work = run_platform_due_work,
    .flush_output = flush_caller_output,
};
