// Who is on the far side of a line, for the logs: the address and port of
// a network peer as text ("127.0.0.1:40112", "[::1]:40112").
#pragma once

#include <cstddef>

#include "platform/serial/line.h"

// 0 and the text in out when the descriptor the line polls is a connected
// socket; -1 (out empty) for a device, an idle listener or no line.
int line_peer_address(LINE* line, char* out, size_t size);
