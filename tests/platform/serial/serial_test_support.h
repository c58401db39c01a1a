#pragma once
// Helpers shared by the serial tests: driving the FOSSIL layer until a
// condition holds (with a generous failure deadline, never a timing check),
// a raw TCP client (from the shared test support) and printable dumps of
// bytes.

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

#include "tests/support/loopback_socket.h"

// Polls the installed driver and collects what the port delivers into *got
// until done() or 30 s of real time have passed.  Returns done().
bool pump_fossil_until(std::string* got, const std::function<bool()>& done);
// Same without collecting.
bool pump_until(const std::function<bool()>& done);
std::string printable(const std::string& bytes);
// Starts argv[0] (found on PATH) with its stdin on *to_child and its stdout
// and stderr on the non-blocking *from_child; argv ends with a null.  The
// child's pid, or -1 when it could not be started.
pid_t spawn_on_pipes(const char* const* argv, int* to_child, int* from_child);
// Appends what the pipe holds now.
void read_pipe(int fd, std::string* into);
// A child that copies its stdin to its stdout (cat) on a socketpair whose
// other, non-blocking end goes to *parent_end.  Its pid, -1 on failure.
pid_t spawn_cat(int* parent_end);
