// The frame of a chat: the activity, the prompts before and after, the
// abbreviations, the form of chat, and the time the chat took given back
// to the caller.
#include "extras/chat/chat.h"

#include "extras/chat/chat_internal.h"
#include "layouts/prompt_numbers.h"
#include "platform/fileio/activity.h"
#include "platform/host/host_clock.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_context.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "session/users/users.h"
#include "store/records/runstate.h"

namespace {

// Gives the chat's seconds back: the time used today goes down by them.
// During a call the time used today holds only the day's earlier calls
// (the call's own time is added at its end), so a chat longer than those
// would take it below zero; the rest then moves the call's start on, which
// lowers the time the call itself is charged by the same amount.
void give_back_chat_time(int64_t seconds)
{
    if (seconds <= 0) return;
    SESSION& s = run_state().session;
    uint32_t from_day = s.user.time_today < seconds ? s.user.time_today : static_cast<uint32_t>(seconds);
    s.user.time_today -= from_day;
    s.logon_time = static_cast<int32_t>(s.logon_time + (seconds - from_day));
}

// Up to when the chat's time has been given back.
time_t credited_until = 0;

bool split_screen_possible(int16_t line_chat)
{
    uint16_t emulation = session_emulation(run_state().session);
    return line_chat == 0 && (emulation == MODE_EMU_ANSI || emulation == MODE_EMU_AVATAR);
}

}  // namespace

void give_back_chat_time_so_far()
{
    time_t now = host_now();
    if (now > credited_until) give_back_chat_time(static_cast<int64_t>(now - credited_until));
    credited_until = now;
}

bool chat_over()
{
    const RUNSTATE& rs = run_state();
    return rs.session.logged_off || rs.runopts.activity != ACT_CHAT;
}

void run_sysop_chat(int16_t line_chat)
{
    RUNSTATE& rs = run_state();
    WINDOW* term = term_window();
    int16_t keep_rows = term ? term->keep_rows : 0;
    if (rs.runopts.activity < ACT_LOGON_MENU) {
        out_printf("\n\nNo one's on.\n");
        return;
    }
    out_state.flags &= static_cast<uint16_t>(~OUTF_CODES_AS_TEXT);
    rs.runopts.flags |= OPTF_REDRAW_INPUT;
    set_activity(ACT_CHAT);
    restart_page(0);
    credited_until = host_now();

    close_page_window();
    print_prompt(PROMPT_BEGIN_CHAT);
    rs.session.mode &= static_cast<uint16_t>(~MODE_PAGED_SYSOP);
    uint16_t capture_no_esc = out_state.flags & OUTF_CAPTURE_NO_ESC;
    out_state.flags |= OUTF_CAPTURE_NO_ESC;

    CHATABBREV* list = load_chat_abbrevs();
    if (split_screen_possible(line_chat))
        chat_split_screen(list);
    else
        chat_line_mode(list);
    free_chat_abbrevs(list);

    out_state.flags &= static_cast<uint16_t>(~OUTF_CODES_AS_TEXT);
    bool call_ended = rs.session.logged_off != 0;
    if (!call_ended) {
        give_back_chat_time_so_far();
        save_user(0);
        print_prompt(PROMPT_ENDCHAT);
    }
    rs.runopts.flags |= OPTF_REDRAW_INPUT;
    out_state.flags = static_cast<uint16_t>((out_state.flags & ~OUTF_CAPTURE_NO_ESC) | capture_no_esc);
    // A call that ended during the chat has left the node waiting: that
    // activity stays.
    if (!call_ended) set_activity(rs.runopts.saved_activity);
    term = term_window();
    if (term) term->keep_rows = keep_rows;
}

int sysop_chat_key(int16_t line_chat)
{
    RUNOPTS& o = run_state().runopts;
    if (o.activity == ACT_CHAT_ROOM) return 0;
    if (o.activity == ACT_CHAT) {
        o.activity = o.saved_activity;
        return 1;
    }
    o.saved_activity = o.activity;
    run_sysop_chat(line_chat);
    return 1;
}
