// The settings that reach other parts of the board: the last-read reset,
// the personal texts, the user view, the subscription and RIP graphics.
#include <cstdio>
#include <cstring>

#include "extras/dates/dates.h"
#include "extras/settings/settings_internal.h"
#include "extras/settings/user_settings.h"
#include "extras/textstores/text_stores.h"
#include "layouts/prompt_numbers.h"
#include "layouts/runopts.h"
#include "platform/host/host_clock.h"
#include "platform/terminal/rip.h"
#include "session/logon/logon.h"
#include "session/paths/session_util.h"
#include "session/prompts/prompt_output.h"
#include "session/prompts/prompt_store.h"
#include "session/providers/message_base.h"
#include "session/providers/sysop_console.h"
#include "store/records/runstate.h"

namespace {

constexpr uint16_t SETTING_LASTREAD = 9;
constexpr uint16_t SETTING_SIGNATURE = 28;
constexpr uint16_t SETTING_ANNOUNCEMENT = 29;
constexpr uint16_t SETTING_SHOW_USER = 32;
constexpr uint16_t SETTING_CLEAR_ANNS = 33;
constexpr uint16_t SETTING_CLEAR_SIGNS = 34;
constexpr uint16_t SETTING_CLEAR_RESUMES = 35;
constexpr uint16_t SETTING_RESUME = 36;
constexpr uint16_t SETTING_VIEW_RESUME = 37;
constexpr uint16_t SETTING_REAL_NAME_SIGNATURE = 46;
constexpr uint16_t SETTING_CLEAR_RSIGNS = 47;
constexpr uint16_t SETTING_SUBSCRIPTION = 48;
constexpr uint16_t SETTING_RIP = 51;

// reset_lastread's number for every area.
constexpr uint16_t EVERY_AREA = 1000;
constexpr long SECONDS_PER_DAY = 86400;

void reset_area_lastread(SETTINGTARGET& t)
{
    // The number is worked out in a local that starts at 0, so "+5" means area 5 and text that is
    // no number leaves area 0.
    uint16_t area = 0;
    adjust_user_number(t.value, NUMBER_U16, &area, PROMPT_CLEAR_NEW_MSG);
    if (setting_call_ended()) return;
    // Anything above 1000 stands for the area the caller is in: "12" resets area 12, "1000" every
    // area and "1001" the current one.
    if (area > EVERY_AREA) area = run_state().session.msg_area;
    message_base().reset_lastread(area, t.rec->user_number);
}

void save_text_setting(SETTINGTARGET& t)
{
    // The last arm needs no test, because store_setting_function hands this function out for these
    // four types alone.
    int kind = t.type == SETTING_SIGNATURE      ? TEXT_SIGNATURE
               : t.type == SETTING_ANNOUNCEMENT ? TEXT_ANNOUNCEMENT
               : t.type == SETTING_RESUME       ? TEXT_RESUME
                                                : TEXT_REAL_NAME_SIGNATURE;
    save_stored_text(t.rec, kind, t.index);
}

// The user's record stands in for the caller while prompt 15 shows it.
// A hang-up meanwhile only marks the call as ending, and the hang-up's
// logoff runs once the caller's own record is back.
void show_user(SETTINGTARGET& t)
{
    RUNSTATE& rs = run_state();
    // Both copies are taken before the swap, because t.rec may be the session's own user. Whatever
    // the prompt changes in the borrowed record is dropped when kept goes back.
    USERREC kept = rs.session.user;
    USERREC shown = *t.rec;
    rs.runopts.flags |= OPTF_USER_BORROWED;
    // Detached before the swap and shown again after the caller's record is back, so the panel is
    // not attached while another user's record sits in the session.
    sysop_console().detach_user_panel();
    rs.session.user = shown;
    print_prompt(PROMPT_USERED_VIEW_USER);
    rs.session.user = kept;
    rs.runopts.flags &= static_cast<uint16_t>(~OPTF_USER_BORROWED);
    sysop_console().show_user_panel();
    if (rs.session.logged_off) {
        // Cleared first, so logoff_hung_up starts with the call not yet marked as ended.
        rs.session.logged_off = 0;
        logoff_hung_up();
    }
}

void set_subscription(SETTINGTARGET& t)
{
    // A value starting with a digit is a number of days from the start of today: "30" adds 30 *
    // 86400 = 2592000 seconds. Other text, "+30" included, leads to the date question.
    if (t.value[0] >= '0' && t.value[0] <= '9') {
        unsigned long days = 0;
        if (sscanf(t.value, "%lu", &days) != 1) return;
        long long until =
            static_cast<long long>(get_day_start(host_now())) + static_cast<long long>(days) * SECONDS_PER_DAY;
        // The field is a 32-bit time; later dates stay at its end.
        t.rec->subscription_expiry = until > 0x7FFFFFFFLL ? 0x7FFFFFFFu : static_cast<uint32_t>(until);
        return;
    }
    print_input_prompt(PROMPT_ENTER_DATE);
    input_date(&t.rec->subscription_expiry);
}

void toggle_rip()
{
    SESSION& s = run_state().session;
    // The first byte of rip_version doubles as the on/off state, so there is no separate flag to
    // keep in step.
    if (s.rip_version[0]) {
        memset(s.rip_version, 0, sizeof s.rip_version);
        print_prompt(PROMPT_GRFX_OFF);
        reload_prompts();
        return;
    }
    rip_detect();
    // When detection finds no version, graphics stay off without a message and the prompts are not
    // reloaded.
    if (s.rip_version[0] == 0) return;
    print_prompt(PROMPT_GRFX_ON);
    reload_prompts();
}

}  // namespace

// Returns the function without running it, so a caller can test whether a type is handled before
// anything changes.
SETTINGFN store_setting_function(uint16_t type)
{
    switch (type) {
    case SETTING_LASTREAD: return reset_area_lastread;
    case SETTING_SIGNATURE:
    case SETTING_ANNOUNCEMENT:
    case SETTING_RESUME:
    case SETTING_REAL_NAME_SIGNATURE: return save_text_setting;
    case SETTING_SHOW_USER: return show_user;
    case SETTING_SUBSCRIPTION: return set_subscription;
    default: return nullptr;
    }
}

// Must list the same types as the switch in run_store_call_setting, or the two give different
// answers about what is handled.
bool is_store_call_setting(uint16_t type)
{
    return type == SETTING_CLEAR_ANNS || type == SETTING_CLEAR_SIGNS || type == SETTING_CLEAR_RESUMES ||
           type == SETTING_CLEAR_RSIGNS || type == SETTING_VIEW_RESUME || type == SETTING_RIP;
}

bool run_store_call_setting(uint16_t type)
{
    switch (type) {
    case SETTING_CLEAR_ANNS: clear_text_store(1); return true;
    case SETTING_CLEAR_SIGNS: clear_text_store(2); return true;
    case SETTING_CLEAR_RESUMES: clear_text_store(3); return true;
    case SETTING_CLEAR_RSIGNS: clear_text_store(4); return true;
    case SETTING_VIEW_RESUME: view_user_resume(); return true;
    case SETTING_RIP: toggle_rip(); return true;
    default: return false;
    }
}
