#pragma once
// Helpers shared by the serial tests: driving the FOSSIL layer until a
// condition holds (with a generous failure deadline, never a timing check),
// a raw TCP client and printable dumps of bytes.

#include <cstdint>
#include <functional>
#include <string>

// Polls the installed driver and collects what the port delivers into *got
// until done() or about 5 s have passed.  Returns done().
bool pump_fossil_until(std::string* got, const std::function<bool()>& done);
// Same without collecting.
bool pump_until(const std::function<bool()>& done);
// Connected, non-blocking TCP socket to 127.0.0.1:port, -1 on failure.
int connect_local(uint16_t port);
// Appends what the socket holds now; false once it has closed.
bool read_socket(int fd, std::string* into);
void write_socket(int fd, const std::string& bytes);
std::string printable(const std::string& bytes);
