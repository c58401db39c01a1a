// One caller-log line for every connection when it arrives, with the
// peer's address, and one when it has ended, with how it ended and how long
// it lasted, whether or not anybody logged on.
#pragma once

// peer: the caller's address ("127.0.0.1:40112"), or empty when the line
// has none (a modem on a serial device). A connection still open is closed
// in the log first.
void log_connection_arrived(const char* peer);
// How the call ended (the logoff's reason); the first one given counts.
void note_call_end(const char* how);
// The end line of the open connection; nothing when none is open.
void log_connection_ended();
