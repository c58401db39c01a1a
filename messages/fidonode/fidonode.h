// What the node program reaches of the FidoNet mail: the logoff export and
// the import of stored messages, the start-up nodelist check, and the menu
// commands that relink the current area's replies and compile the
// nodelists. The maintenance event calls the same export, import and
// compile functions (export_fido_msgs, import_fido_msgs, compile_nodelists).
#pragma once

#include "session/dispatch/dispatch.h"

// The export, import and nodelist progress on the node's screen, as the
// wiring hands it to the nodelist and FidoNet message libraries. Control
// characters of the text other than CR and LF are shown as '?'.

// The text at the cursor.
void show_fido_text(const char* text);
// The start-up check's row 12 cleared, then the text at its start.
void show_nodelist_check_line(const char* text);
// The text on the line the terminal is at, cleared past it, the cursor back
// at its start: the next line replaces it.
void show_fido_progress_line(const char* text);

void node_export_fido_msgs();
// Imports every area; refusals of bad files are in the error log, and one
// caller-log line counts what came in.
void node_import_fido_msgs();
void node_check_nodelist();

int relink_replies_command(MENUCMD* command);
int compile_nodelist_command(MENUCMD* command);
