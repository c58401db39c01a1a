/*
 * Follows one connection at a time in a single static record and writes its start and end to the
 * caller log. log_connection_arrived fills the record, note_call_end may add a reason, and
 * log_connection_ended reports and releases it.
 */
#include "store/logs/call_log.h"

#include <cstdio>

#include "platform/host/host_clock.h"
#include "store/logs/logs.h"

namespace {

constexpr size_t PEER_TEXT_SIZE = 64;
constexpr size_t HOW_TEXT_SIZE = 64;

struct CONNECTION {
    bool open = false;
    char peer[PEER_TEXT_SIZE] = "";
    char how[HOW_TEXT_SIZE] = "";
    int64_t arrived_ms = 0;
};

CONNECTION current;

const char* shown_peer() { return current.peer[0] ? current.peer : "the line"; }

}  // namespace

void log_connection_arrived(const char* peer)
{
    log_connection_ended();
    current.open = true;
    std::snprintf(current.peer, sizeof current.peer, "%s", peer ? peer : "");
    // Cleared so that the previous call's reason cannot show up for this one.
    current.how[0] = '\0';
    current.arrived_ms = host_monotonic_ms();
    log_caller("Connection from %s", shown_peer());
}

void note_call_end(const char* how)
{
    // Later reasons are dropped, as are reasons given while no connection is open.
    if (!current.open || current.how[0] || !how) return;
    std::snprintf(current.how, sizeof current.how, "%s", how);
}

void log_connection_ended()
{
    if (!current.open) return;
    current.open = false;
    // The monotonic clock keeps the duration right when the system time is changed during a call.
    // Part seconds are dropped: 90500 ms logs as 90.
    long seconds = static_cast<long>((host_monotonic_ms() - current.arrived_ms) / 1000);
    log_caller("Connection from %s ended (%s) after %ld s", shown_peer(), current.how[0] ? current.how : "no logon",
               seconds);
}
