// The reader's menu commands: 102 reads messages, 103 checks for personal
// mail, 105 lists the new-message counts or changes the combined scan.
#pragma once

#include "session/dispatch/dispatch.h"
#include "session/menufiles/menu_files.h"

int read_messages_command(MENUCMD* command);
int check_mail_command(MENUCMD* command);
int combined_scan_command(MENUCMD* command);
