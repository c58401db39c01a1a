// The caller's serial line as the Zmodem engine reaches it.
#pragma once

#include "files/zmodem/zmodem.h"

// Reads, writes and waits through the FOSSIL layer on the configured port;
// the end of the call (check_carrier) is ZM_CARRIER.
extern const ZMLINE ZMLINE_SERIAL;
// The same line watching the node's own keyboard as well: a read gives
// ZM_ABORTED when the sysop pressed ESC; other local keys met while it
// watches are read and dropped.
extern const ZMLINE ZMLINE_SERIAL_LOCAL_ESC;
