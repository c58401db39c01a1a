// Shared between the logon, new-user and logoff files of this module.
#pragma once

void set_new_user_state(int state);
