#pragma once
// One machine with the internal driver installed over a test line on COM1,
// a manual clock, and helpers to call the FOSSIL interrupt.

#include <gtest/gtest.h>

#include "platform/host/host_clock.h"
#include "platform/serial/fossil_driver.h"
#include "platform/uart/pc_machine.h"
#include "platform/uart/uart_driver.h"
#include "tests/platform/uart/test_line.h"
#include <string>

class UartMachine {
public:
    MANUALCLOCK clock{};
    TESTLINE line;

    void start(UARTKIND kind, uint16_t rx = 512, uint16_t tx = 512, uint16_t ports = 1)
    {
        install_manual_clock(&clock, 1700000000);
        reset_pc_machine(pc_machine(), kind);
        attach_uart_line(pc_machine(), 0, make_test_line(&line));
        installed = install_serial_driver(rx, tx, ports);
    }

    void stop()
    {
        remove_serial_driver();
        reset_pc_machine(pc_machine(), UART_16550A);
        set_host_clock(nullptr);
    }

    // Lets ms milliseconds of line time pass, pumping each millisecond.
    void run_ms(int ms)
    {
        for (int i = 0; i < ms; i++) {
            advance_manual_clock(&clock, 1);
            pump_pc_machine(pc_machine());
        }
    }

    FOSSILREGS call(uint8_t fn, uint8_t al = 0, uint16_t port = 0, uint16_t bx = 0, uint16_t cx = 0,
                    void* buffer = nullptr)
    {
        FOSSILREGS r{};
        r.ax = uint16_t((fn << 8) | al);
        r.bx = bx;
        r.cx = cx;
        r.dx = port;
        r.es_di = buffer;
        raise_fossil(&r);
        return r;
    }

    uint16_t open_port(uint16_t port = 0) { return call(0x04, 0, port).ax; }
    // 8N1 at a rate code, or the 600 code with BX.
    void set_rate(uint8_t code, uint16_t bx = 0) { call(0x00, uint8_t((code << 5) | 0x03), 0, bx); }
    uint16_t status() { return call(0x03).ax; }

    uint16_t write_block(const std::string& s)
    {
        std::string copy = s;
        return call(0x19, 0, 0, 0, uint16_t(copy.size()), copy.data()).ax;
    }

    std::string read_block(uint16_t max)
    {
        std::string buf(max, '\0');
        uint16_t n = call(0x18, 0, 0, 0, max, buf.data()).ax;
        buf.resize(n);
        return buf;
    }

    UARTMODEL* uart(int port = 0) { return &pc_machine()->com[port]; }
    const UARTSLOT* slot(int i = 0) { return &serial_driver()->slot[i]; }

    uint8_t installed = 0;
};
