// The caller's serial line as the Zmodem engine reaches it.
#pragma once

#include "files/zmodem/zmodem.h"

// Reads, writes and waits through the FOSSIL layer on the configured port;
// the end of the call (check_carrier) is ZM_CARRIER.
extern const ZMLINE ZMLINE_SERIAL;
