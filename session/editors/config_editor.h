// The sysop's full-screen form for CONFIG.DAT: seven screens (paths,
// system, modem, connect table, FidoNet and messages, colours, passwords
// and console) on a working copy that becomes the configuration in force
// only when the sysop saves it.
#pragma once

#include "layouts/config.h"

// The editor. missing 1: the form for a missing or short CONFIG.DAT at
// start-up (why says what was wrong); leaving it without saving ends the
// program with errorlevel 0, a failed save with errorlevel 1.
void run_config_editor(int missing, const char* why);

// Brings every number of cfg into the range its field allows. Returns how
// many values were changed.
int clamp_config(CONFIG& cfg);

// 1 when a field that names a program or a command line may be edited now:
// only by the sysop at the node's own console, never through a call.
int program_fields_editable();

struct MENUCMD;
// Menu command 16: the editor for the caller (a co-sysop's remote terminal
// or the local console).
int config_editor_command(MENUCMD* command);
