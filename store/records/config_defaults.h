// The contents of a new CONFIG.DAT as the installer writes it.
#pragma once

#include "layouts/config.h"

// Zeroes all 4096 bytes, then sets the board defaults: colours, access
// conditions, texts, time-outs, buffer sizes and the default option bits.
void set_bbs_config_defaults(CONFIG& cfg);

// The modem defaults a new configuration starts from: command strings, the
// four default connect-table rows, the port rate and the timing values.
// Init 2, Init 3, the ARQ string and Lock No ARQ keep what the record holds.
void set_modem_config_defaults(CONFIG& cfg);

// Points the configured directories at the installation directory dest
// (DOS form, e.g. "C:\VELNOR"): SCREENS, SYSFILES, MSGBASE, FILEXFER,
// VLNREMP, NODEDIR and ATTACH beneath it; the page sounds live in the system
// directory; the nodelist directory stays empty. Returns 0, or -1 without
// changing anything when a resulting path does not fit its 64-byte field.
int set_config_directories(CONFIG& cfg, const char* dest);

// The whole installer record: board defaults, modem defaults and the
// directories under dest. Returns the result of set_config_directories.
int set_installer_config(CONFIG& cfg, const char* dest);
