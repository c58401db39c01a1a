// When the area editors stop: the call ended, or the node was asked to end
// (at the waiting-for-call screen there is no call to end, so the request
// itself must close the editor).
#pragma once

#include "platform/context/run_records.h"
#include "platform/host/host_shutdown.h"

inline bool editor_must_stop() { return run_session().logged_off != 0 || shutdown_requested() != 0; }
