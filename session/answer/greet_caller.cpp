/*
 * Opens a session once a connection stands or a local logon begins. greet_caller shows the connect
 * line, settles which terminal emulation to use and writes the caller log. The choice comes from
 * detect_terminal, from the caller's answers, or is fixed for local sessions; a call lost on the
 * way ends the greeting with -1. The emulation stays ASCII until the choice is made.
 */
#include <cstdio>
#include <cstring>

#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/host/host_clock.h"
#include "platform/modem/modem.h"
#include "platform/screen/window.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/rip.h"
#include "platform/terminal/terminal.h"
#include "session/answer/answer.h"
#include "session/checks/install_checks.h"
#include "session/paths/logon_settings.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/prompts/prompt_store.h"
#include "store/logs/logs.h"
#include "store/records/runstate.h"

namespace {

constexpr int CONNECT_TEXT_SIZE = 64;

// A matched table row supplies its own text. CONNECT_CODE_DECIMAL does not, since decimal strings
// hold byte codes, so such a call shows its rate, as in "Connect 2400". The table is tried before
// the local flag.
void connect_text(char* out, size_t size)
{
    const RUNSTATE& rs = run_state();
    const SESSION& s = rs.session;
    if (s.connect_code < CONNECT_CODE_DECIMAL && s.connect_code < CONNECT_TABLE_ROWS)
        get_text_field(out, size, rs.config.connect_strings[s.connect_code]);
    else if (s.mode & MODE_LOCAL)
        std::snprintf(out, size, "Local logon");
    else
        std::snprintf(out, size, "Connect %lu", static_cast<unsigned long>(s.connect_rate));
    // cut_arq took this word out of the modem's line before matching, so it is put back here;
    // snprintf cuts it if the room runs out.
    if (s.mode2 & MODE2_ARQ) {
        char arq[11];
        get_text_field(arq, sizeof arq, rs.config.arq_string);
        size_t n = std::strlen(out);
        std::snprintf(out + n, size - n, "%s", arq);
    }
}

// 'A' Avatar, 'Y' ANSI, 'N' plain text; 0 when the call ended.
char choose_terminal()
{
    RUNSTATE& rs = run_state();
    SESSION& s = rs.session;
    if (s.mode & MODE_LOCAL) {
        s.logon_time = int32_t(host_now());
        return 'A';
    }
    // Detection sets logon_time itself. If it recognises nothing, or the caller declines the
    // offer, the plain question below decides.
    if (rs.config.flags2 & CFGF2_DETECT_TERMINAL) {
        int found = detect_terminal();
        if (found == TERM_DETECT_LOST) return 0;
        int kept = 0;
        if (found == TERM_DETECT_ANSI || found == TERM_DETECT_AVATAR) {
            const char* name = found == TERM_DETECT_ANSI ? "ANSI" : "Avatar";
            kept = prompt_yes_no_data(PROMPT_USE_VMODE, 1, name) == 1;
        }
        // Checked before the answer is used, because a call that ended during the question leaves
        // no real choice.
        if (s.logged_off) return 0;
        if (kept) return found == TERM_DETECT_ANSI ? 'Y' : 'A';
    }
    int answer = prompt_yes_no(PROMPT_ANSI_ASCII, 4);
    if (s.logged_off || answer < 0) return 0;
    s.logon_time = int32_t(host_now());
    // Answer 1 is ANSI, 2 is Avatar, and other non-negative answers mean plain text.
    return answer == 1 ? 'Y' : answer == 2 ? 'A' : 'N';
}

// 'N' matches neither branch and keeps the ASCII emulation set by greet_caller. The console window
// may be absent, while the session's emulation is set regardless.
void apply_terminal(char choice)
{
    SESSION& s = run_state().session;
    WINDOW* w = win_find(console_windows[0]);
    if (choice == 'A') {
        set_session_emulation(s, MODE_EMU_AVATAR);
        if (w) w->flags |= WINF_EMULATE;
    } else if (choice == 'Y') {
        set_session_emulation(s, MODE_EMU_ANSI);
        if (w) w->flags &= uint16_t(~WINF_EMULATE);
    }
}

}  // namespace

int greet_caller()
{
    // Another node's sysop may have saved the configuration while this
    // node waited: the call is taken with it as the file holds it now.
    refresh_config_in_force();
    RUNSTATE& rs = run_state();
    SESSION& s = rs.session;
    if ((s.mode & MODE_LOCAL) && (rs.config.flags2 & CFGF2_LOCAL_OFFHOOK)) modem_offhook();
    set_activity(3);
    if (console_windows[0] > 0) {
        win_raise(console_windows[0]);
        win_select(console_windows[0]);
    }
    start_call_watch();
    char text[CONNECT_TEXT_SIZE];
    // Built once and used twice, for the greeting and for the caller log.
    connect_text(text, sizeof text);
    char board[53];
    get_text_field(board, sizeof board, rs.config.board_name);
    out_printf("%s to %s", text, board);
    if (rs.node_number != 0) out_printf(" on node %d", int(rs.node_number));
    out_printf("\n\n");
    set_page_length(0, 0);
    // Plain text until the terminal is known, so the questions are readable on any of them.
    set_session_emulation(s, MODE_EMU_ASCII);
    char choice = 0;
    {
        // The block limits the short timeout to the terminal choice; it is gone before the rest of
        // the greeting runs.
        SHORTINPUTTIMEOUT short_timeout;
        choice = choose_terminal();
    }
    // Leaves before the log lines below, so a call lost during the choice gets no entry from them.
    if (choice == 0) return -1;
    apply_terminal(choice);
    log_caller("%s", "");
    log_caller("%s", text);
    // Text here means the terminal answered the RIP probe. The screen is reset before the waiting
    // notice, and the notice goes out before the prompts are reloaded.
    if (s.rip_version[0] != '\0') {
        rip_reset_screen();
        if (rip_prompts_exist()) {
            print_prompt(PROMPT_PLEASE_WAIT);
            reload_prompts();
        }
    }
    return 0;
}
