#include "platform/links/line_port.h"

#include "platform/serial/fossil_service.h"
#include "platform/serial/telnet_line.h"
#include "platform/uart/pc_machine.h"
#include "platform/uart/uart_driver.h"

unsigned telnet_port_of(uint16_t port)
{
    if (serial_driver_installed()) {
        if (port >= 4) return 0;
        return telnet_line_port(&pc_machine()->com[port].line);
    }
    LINE line = fossil_service_line(port);
    return telnet_line_port(&line);
}
