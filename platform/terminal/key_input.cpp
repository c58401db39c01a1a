/*
 * Supplies key presses to the terminal code from a pushed-back key, the stacked answers, the
 * caller's line and the local keyboard. get_key tries the first two in that order; if both are
 * empty it arms a timeout and lets wait_for_key turn events into key codes. The callbacks
 * installed by start_call_watch look after the line, due events and the node queue meanwhile.
 * wait_key and get_char build on get_key and strip its marker bits. pushed_key and type_ahead are
 * shared with other code.
 */
#include <cstring>

#include "layouts/prompt_numbers.h"
#include "platform/context/session_link.h"
#include "platform/fileio/activity.h"
#include "platform/host/host_clock.h"
#include "platform/serial/fossil.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_context.h"
#include "platform/terminal/terminal_wait.h"

// Room for one key; 0 means empty.
uint16_t pushed_key = 0;
// A zero-terminated string; a zero first byte means no stacked answers.
char type_ahead[TYPE_AHEAD_SIZE] = {};

namespace {

// Timer slots of the terminal window.
constexpr int SLOT_LINE_WATCH = 1;
constexpr int SLOT_INPUT_TIMEOUT = 2;
constexpr int SLOT_EVENTS = 3;

// 0 means the configured timeout applies.
int short_timeout_seconds = 0;

int line_byte_waiting(void*) { return fossil_char_ready() != 0; }

uint8_t line_recv_byte(void*) { return static_cast<uint8_t>(fossil_recv_wait()); }

int line_peek_byte(void*)
{
    uint16_t b = fossil_peek();
    return b == 0xFFFF ? -1 : b;
}

void line_pause(void*, int ms) { host_sleep_ms(ms); }

bool caller_input_on() { return term_session().mode & MODE_CALLER_INPUT; }

bool redisplay_pending() { return term_runopts().flags & OPTF_REDRAW_INPUT; }

// Takes the first character of the stacked answers.
uint16_t take_type_ahead()
{
    // The cast stops a character of 80h or above from being sign-extended into the marker bits.
    uint16_t c = static_cast<uint8_t>(type_ahead[0]);
    // The old length equals the remaining characters plus the terminator: for "ABC", 3 bytes move,
    // "BC" and its zero.
    std::memmove(type_ahead, type_ahead + 1, std::strlen(type_ahead));
    return c;
}

void arm_input_timeout(int poll)
{
    int id = term_window_id();
    // A poll uses the timeout's slot with no delay and a callback that has no side effects.
    if (poll) {
        win_set_timer(id, SLOT_INPUT_TIMEOUT, 0, 1, end_wait_now);
        return;
    }
    // The short timeout counts only with caller input on. A configured 5 becomes 300 seconds, but
    // a short timeout of 30 stays 30.
    if (caller_input_on() || term_config().bbs_password) {
        int32_t seconds = short_timeout_seconds > 0 && caller_input_on()
                              ? short_timeout_seconds
                              : static_cast<int32_t>(term_config().input_timeout) * 60;
        win_set_timer(id, SLOT_INPUT_TIMEOUT, seconds, 1, input_timed_out);
        return;
    }
    win_set_timer(id, SLOT_INPUT_TIMEOUT, -1, 0, nullptr);
}

uint16_t wait_for_key()
{
    for (;;) {
        int event = wait_event();
        if (event == EVT_CALLER_BYTE) {
            // The byte is taken before the input check, so what a caller types while input is off
            // is discarded and does not stay waiting.
            uint8_t b = static_cast<uint8_t>(fossil_recv_wait());
            if (!caller_input_on()) continue;
            int key = decode_remote_key(b, remote_line, remote_key_state);
            if (key < 0) continue;
            return static_cast<uint16_t>(key);
        }
        if (event == EVT_NONE) continue;
        // An event of 0 comes out as KEY_LOCAL alone, which wait_key masks back to 0.
        return static_cast<uint16_t>(event | KEY_LOCAL);
    }
}

}  // namespace

REMOTELINE remote_line = {
    .byte_waiting = line_byte_waiting,
    .recv_byte = line_recv_byte,
    .peek_byte = line_peek_byte,
    .pause_ms = line_pause,
    .ctx = nullptr,
};
REMOTEKEYSTATE remote_key_state = {};

int watch_caller_line()
{
    // Tested before the carrier, so bytes that arrived before a hang-up are still read.
    if (fossil_char_ready()) return EVT_CALLER_BYTE;
    if (caller_input_on() && check_carrier()) return 0;
    return EVT_NONE;
}

int watch_events_and_queue()
{
    SESSION& s = term_session();
    // A negative event_time means no event is scheduled.
    if (s.event_time >= 0 && host_now() >= s.event_time) {
        session_link().run_due_events(0);
        return 0;
    }
    if (term_node() == 0) return EVT_NONE;
    int answer = session_link().poll_node_queue();
    if (answer == EVT_ROOM_MESSAGE) return answer;
    // Tested after the poll, so a change made during it is seen in the same pass.
    if (redisplay_pending() || s.logged_off) return 0;
    return EVT_NONE;
}

int input_timed_out()
{
    // Lets codes in the prompt take effect even when line input was showing them as text; get_key
    // restores the flag after the wait.
    out_state.flags &= static_cast<uint16_t>(~OUTF_CODES_AS_TEXT);
    session_link().print_prompt(PROMPT_TIMED_OUT);
    session_link().logoff_timed_out();
    return 0;
}

int end_wait_now() { return 0; }

void start_call_watch()
{
    int id = term_window_id();
    win_set_timer(id, SLOT_LINE_WATCH, 0, 1, watch_caller_line);
    win_set_timer(id, SLOT_EVENTS, 1, 1, watch_events_and_queue);
}

// Returns the previous value so the caller can put it back. Zero or less selects the configured
// timeout again.
int set_short_input_timeout(int seconds)
{
    int old = short_timeout_seconds;
    short_timeout_seconds = seconds > 0 ? seconds : 0;
    return old;
}

int caller_key_waiting()
{
    if (type_ahead[0] && !(term_session().user.flags & USERF_ONE_KEY)) return 1;
    if (fossil_char_ready() && caller_input_on()) return 1;
    // The result is the key itself, so test it only for zero or nonzero.
    return pushed_key;
}

int is_key_waiting()
{
    if (local_key_ready()) return 1;
    return caller_key_waiting();
}

void unget_key(uint16_t key)
{
    // A carriage return is not stored, and a key already pushed stays.
    if (key == '\r') return;
    if (key == 0) {
        // Pushing 0 empties the slot, unless it holds up, down or escape.
        if (pushed_key != KEY_UP && pushed_key != KEY_DOWN && pushed_key != KEY_ESC) pushed_key = 0;
        return;
    }
    pushed_key = key;
}

uint16_t get_key(int poll)
{
    update_stack_mark();
    // Comes before the logged-off test, so a pushed key is delivered even after the call has
    // ended.
    if (pushed_key) {
        uint16_t key = pushed_key;
        pushed_key = 0;
        return key;
    }
    if (term_runopts().activity == ACT_WAITING) return static_cast<uint16_t>(wait_event());
    // Cleared here so that a redraw request seen afterwards arose during this call.
    term_runopts().flags &= static_cast<uint16_t>(~OPTF_REDRAW_INPUT);
    if (term_session().logged_off) return KEY_CALL_ENDED;
    // Saved because a callback such as input_timed_out may clear it during the wait.
    uint16_t codes_as_text = out_state.flags & OUTF_CODES_AS_TEXT;
    uint16_t key;
    if (type_ahead[0]) {
        // Stacked answers skip the wait in which watch_caller_line would notice a lost carrier, so
        // it is checked here.
        key = caller_input_on() && check_carrier() ? KEY_CALL_ENDED : take_type_ahead();
    } else {
        arm_input_timeout(poll);
        key = wait_for_key();
    }
    // Puts back this one bit; other flags changed during the wait keep their new values.
    out_state.flags = static_cast<uint16_t>((out_state.flags & ~OUTF_CODES_AS_TEXT) | codes_as_text);
    return key;
}

uint16_t wait_key()
{
    for (;;) {
        uint16_t key = get_key(0) & static_cast<uint16_t>(~(KEY_LOCAL | 0x8000));
        if (key) return key;
        // A key of 0 normally means wait again, but a pending redraw returns 0 so the caller can
        // act on it.
        if (redisplay_pending()) return 0;
    }
}

uint8_t get_char()
{
    uint16_t key = get_key(0) & static_cast<uint16_t>(~(KEY_LOCAL | 0x8000));
    if (term_session().logged_off) return 0;
    // Only the low byte survives, so key codes above FFh lose their upper part.
    uint8_t c = static_cast<uint8_t>(key);
    // Ctrl-C marks the listing as stopped and is still returned to the caller.
    if (c == 3) term_runopts().flags2 |= OPTF2_LIST_STOPPED;
    return c;
}
