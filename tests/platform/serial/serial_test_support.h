#pragma once
// Helpers shared by the serial tests: driving the FOSSIL layer until a
// condition holds (with a generous failure deadline, never a timing check),
// a raw TCP client (from the shared test support) and printable dumps of
// bytes.

#include <cstdint>
#include <functional>
#include <string>

#include "tests/support/loopback_socket.h"

// Polls the installed driver and collects what the port delivers into *got
// until done() or about 5 s have passed.  Returns done().
bool pump_fossil_until(std::string* got, const std::function<bool()>& done);
// Same without collecting.
bool pump_until(const std::function<bool()>& done);
std::string printable(const std::string& bytes);
