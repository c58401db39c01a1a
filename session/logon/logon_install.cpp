#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_hooks.h"
#include "session/logon/logon.h"
#include "session/paths/paging.h"
#include "session/records/session_reset.h"

namespace {

void empty_type_ahead() { type_ahead[0] = '\0'; }
void page_length(int lines, int more_prompt)
{
    set_page_length(static_cast<uint8_t>(lines), static_cast<uint16_t>(more_prompt));
}
void clear_output_state() { restore_output_state(nullptr); }

}  // namespace

// The session reset hooks are set as one table: this installs the
// terminal's three (as install_session_reset_hooks does) with read_limits,
// so it may be called before or instead of that.
void install_logon_hooks()
{
    terminal_hooks.logoff_hung_up = logoff_hung_up;
    terminal_hooks.logoff_timed_out = logoff_timed_out;
    SESSIONRESETHOOKS r{};
    r.clear_type_ahead = empty_type_ahead;
    r.read_limits = read_limits;
    r.set_page_length = page_length;
    r.clear_output_state = clear_output_state;
    set_session_reset_hooks(&r);
}
