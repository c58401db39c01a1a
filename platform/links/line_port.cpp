/*
 * Answers questions about a serial port by fetching its LINE through port_line and passing that to
 * the telnet, script or peer functions. The driver in use is looked up on every call, so no answer
 * depends on an earlier one.
 */
#include "platform/links/line_port.h"

#include "platform/serial/fossil_service.h"
#include "platform/serial/line_peer.h"
#include "platform/serial/script_line.h"
#include "platform/serial/telnet_line.h"
#include "platform/uart/pc_machine.h"
#include "platform/uart/uart_driver.h"

namespace {

// The line of the port as the driver in use has it; an empty LINE when none.
LINE port_line(uint16_t port)
{
    // The bound keeps a port of PC_COM_PORTS or more from indexing past the com entries.
    if (serial_driver_installed()) return port < PC_COM_PORTS ? pc_machine()->com[port].line : LINE{};
    return fossil_service_line(port);
}

}  // namespace

unsigned telnet_port_of(uint16_t port)
{
    LINE line = port_line(port);
    return telnet_line_port(&line);
}

int peer_address_of(uint16_t port, char* out, size_t size)
{
    LINE line = port_line(port);
    return line_peer_address(&line, out, size);
}

bool set_line_waiting_for_call(uint16_t port, bool waiting)
{
    LINE line = port_line(port);
    if (!is_telnet_line(&line)) return true;
    return set_telnet_line_waiting(&line, waiting);
}

bool line_has_virtual_modem(uint16_t port)
{
    LINE line = port_line(port);
    return is_telnet_line(&line) || is_script_line(&line);
}
