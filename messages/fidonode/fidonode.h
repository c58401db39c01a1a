// What the node program reaches of the FidoNet mail: the logoff export and
// the import of stored messages, the start-up nodelist check, and the menu
// commands that relink the current area's replies and compile the
// nodelists. The maintenance event calls the same export, import and
// compile functions (export_fido_msgs, import_fido_msgs, compile_nodelists).
#pragma once

#include "session/dispatch/dispatch.h"

// The export, import and nodelist progress on the node's screen: the
// start-up check's row 12 and the line the terminal is at.
void show_fido_mail_on_screen();

void node_export_fido_msgs();
// Imports every area; refusals of bad files are in the error log, and one
// caller-log line counts what came in.
void node_import_fido_msgs();
void node_check_nodelist();

int relink_replies_command(MENUCMD* command);
int compile_nodelist_command(MENUCMD* command);
