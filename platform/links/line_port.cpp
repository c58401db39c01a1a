#include "platform/links/line_port.h"

#include "platform/serial/fossil_service.h"
#include "platform/serial/line_peer.h"
#include "platform/serial/telnet_line.h"
#include "platform/uart/pc_machine.h"
#include "platform/uart/uart_driver.h"

namespace {

// The line behind a port: the internal UART driver's when it is installed,
// else the FOSSIL service's (an empty LINE when there is none).
LINE line_of(uint16_t port)
{
    if (serial_driver_installed()) return port < 4 ? pc_machine()->com[port].line : LINE{};
    return fossil_service_line(port);
}

}  // namespace

unsigned telnet_port_of(uint16_t port)
{
    LINE line = line_of(port);
    return line_present(&line) ? telnet_line_port(&line) : 0;
}

int peer_address_of(uint16_t port, char* out, size_t size)
{
    LINE line = line_of(port);
    return line_peer_address(&line, out, size);
}
