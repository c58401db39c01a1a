/*
 * Registers change_user_setting as a logon hook, leaving the other hooks zeroed.
 */
#include "extras/settings/user_settings.h"
#include "session/logon/logon_hooks.h"

void install_setting_hooks()
{
    LOGONHOOKS h{};
    h.change_user_setting = change_user_setting;
    set_logon_hooks(&h);
}
