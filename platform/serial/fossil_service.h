#pragma once
// This host's own FOSSIL driver: the one "loaded before the program".  It
// answers int 14h for up to FOSSIL_SERVICE_PORTS ports, each with receive and
// transmit ring buffers over a line back end (line.h).
//
// Functions answered: 00h-06h, 08h-0Ch, 0Fh, 10h, 18h, 19h, 1Ah, 1Bh, 1Ch.
// 07h (timer tick), 0Dh/0Eh (keyboard) and 11h-17h (screen, watchdog,
// reboot) belong to the local console and are not provided (AX = BX = 0).
// 1Ch answers 0: the host line has no UART FIFO.
//
// Waits (01h with a full buffer, 02h with nothing received, 08h) sleep in
// poll() on the line; 01h and 08h give up when the carrier is gone and 02h
// when the line is broken, so a vanished caller never hangs the node.

#include "platform/serial/line.h"
#include <cstdint>

constexpr int FOSSIL_SERVICE_PORTS = 8;

// Installs the service behind int 14h (keeping the old vector).  Buffer sizes
// are held to 64..32768.  0 = done, -1 = installed already.
int install_fossil_service(uint16_t rx_size, uint16_t tx_size);
// Puts the old vector back, destroys every attached line.
void remove_fossil_service();
// Gives port its line back end (the service owns it from now on; a line
// already there is destroyed).  -1 for a port out of range or no service.
int attach_fossil_line(uint16_t port, LINE line);
// The line behind a port, or an empty LINE.
LINE fossil_service_line(uint16_t port);
