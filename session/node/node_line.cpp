#include "session/node/node_line.h"

#include <cstdio>
#include <cstdlib>

#include "platform/links/line_port.h"
#include "platform/modem/modem.h"
#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/line_settings.h"
#include "platform/serial/telnet_line.h"
#include "platform/uart/pc_machine.h"
#include "platform/uart/uart_driver.h"
#include "session/node/node.h"
#include "store/records/runstate.h"

namespace {

bool internal_driver = false;

constexpr uint16_t FOSSIL_BUFFER_SIZE = 8192;

uint16_t clamp_size(uint16_t v)
{
    if (v < 32) return 32;
    if (v > 30000) return 30000;
    return v;
}

LINE make_port_line(uint16_t port)
{
    char name[16];
    std::snprintf(name, sizeof name, "VLNRCOM%u", unsigned(port) + 1);
    const char* text = std::getenv(name);
    if (text == nullptr) text = std::getenv(DEFAULT_LINE_ENV);
    if (text == nullptr) text = DEFAULT_LINE_SETTING;
    LINESETTINGS settings{};
    if (parse_line_setting(text, &settings) != 0) return LINE{};
    return create_line_from_settings(&settings);
}

int start_internal_driver(LINE line)
{
    const CONFIG& cfg = run_state().config;
    reset_pc_machine(pc_machine(), UART_16550A);
    if (cfg.port < 4 && line_present(&line))
        attach_uart_line(pc_machine(), cfg.port, line);
    else if (line_present(&line))
        destroy_line(&line);
    if (install_serial_driver(clamp_size(cfg.recv_size), clamp_size(cfg.tran_size), 1) == 0) return -1;
    internal_driver = true;
    return 0;
}

// The line takes callers only once the waiting-for-call loop runs: until
// then the node starts up and initialises its modem, which would hang up a
// caller taken now.
int not_waiting_yet(uint16_t port)
{
    set_line_waiting_for_call(port, false);
    return 0;
}

}  // namespace

int open_node_line()
{
    const CONFIG& cfg = run_state().config;
    // This host's FOSSIL service stands for the driver a DOS sysop loads
    // before the program; the configuration may still ask for the internal one.
    install_fossil_service(FOSSIL_BUFFER_SIZE, FOSSIL_BUFFER_SIZE);
    LINE line = make_port_line(cfg.port);
    bool force = (cfg.flags & CFGF_FORCE_INTERNAL) != 0;
    if (!force) {
        if (line_present(&line) && attach_fossil_line(cfg.port, line) == 0) {
            if (open_com_port() == 0) return not_waiting_yet(cfg.port);
            attach_fossil_line(cfg.port, LINE{});
        }
        line = make_port_line(cfg.port);
    }
    if (start_internal_driver(line) != 0) return -2;
    return open_com_port() == 0 ? not_waiting_yet(cfg.port) : -1;
}

void remove_node_driver()
{
    if (!internal_driver) return;
    remove_serial_driver();
    internal_driver = false;
}
