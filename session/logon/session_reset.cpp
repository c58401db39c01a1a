#include "session/logon/session_reset.h"

#include <cstring>

#include "platform/fileio/activity.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"
#include "session/logon/logon.h"
#include "session/prompts/paging.h"
#include "store/records/runstate.h"

namespace {

constexpr uint32_t DEFAULT_TIME_LIMIT = 20;  // minutes, before limits.ctl

}  // namespace

void reset_limit_defaults(SESSION& s, int16_t activity)
{
    s.time_limit = DEFAULT_TIME_LIMIT;
    s.kb_per_day = -1;
    s.calls_per_day = -1;
    s.file_ratio = 0;
    s.kb_ratio = 0;
    s.post_ratio = 0;
    s.prv_post_limit = -1;
    s.pub_post_limit = -1;
    s.net_post_limit = -1;
    s.page_limit = -1;
    if (activity < ACT_LOGON) {
        s.pub_posts = 0;
        s.prv_posts = 0;
        s.net_posts = 0;
        s.pages = 0;
    }
}

void reset_session()
{
    RUNSTATE& rs = run_state();
    SESSION& s = rs.session;

    s.mode &= static_cast<uint16_t>(~(MODE_CALLER_INPUT | MODE_CALLER_OUTPUT | MODE_EMULATION));
    s.logged_off = 0;
    s.mode2 &= static_cast<uint8_t>(~MODE2_ARQ);

    set_activity(ACT_WAITING);

    s.mode &= static_cast<uint16_t>(~(MODE_VOTED | MODE_POSTED | MODE_UPLOADED | MODE_PAGED_SYSOP));
    s.mode2 &= static_cast<uint8_t>(~MODE2_DOWNLOADED);
    s.logon_time = 0;

    type_ahead[0] = '\0';
    read_limits();

    // The whole record, not only its first byte: the previous caller's
    // settings (pause, screen lines, ...) would otherwise shape the next
    // caller's screens before the logon, and the next call would begin
    // differently from the first call after start-up.
    memset(&s.user, 0, sizeof s.user);
    s.mode &= static_cast<uint16_t>(~MODE_LOCAL);
    s.record_index = NO_USER_INDEX;

    s.connect_rate = rs.config.baud_rate;
    s.rip_version[0] = '\0';
    s.connect_code = CONNECT_CODE_NONE;

    set_page_length(0, 0);
    restore_output_state(nullptr);

    memset(s.vars, 0, sizeof s.vars);
    memset(s.user_flags, 0, sizeof s.user_flags);
}
