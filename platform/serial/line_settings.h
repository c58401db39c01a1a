#pragma once
// The host setting that says what each FOSSIL port is connected to.  It is
// read from the environment variable VLNRCOMn (n = port number + 1, COM1 =
// port 0), one of:
//   telnet [ADDRESS:]PORT [rate=N] [ec=TEXT] [ring=MS]
//   device PATH [carrier=dcd|peer|always]
// ADDRESS defaults to 127.0.0.1; rate to 38400; ec to empty.

#include "platform/serial/device_line.h"
#include "platform/serial/telnet_line.h"
#include <cstdint>

enum LINEKIND : uint8_t { LINEKIND_NONE, LINEKIND_TELNET, LINEKIND_DEVICE };

struct LINESETTINGS {
    LINEKIND kind;
    TELNETSETTINGS telnet;
    DEVICESETTINGS device;
};

// 0 = understood, -1 = not (out untouched in that case).
int parse_line_setting(const char* text, LINESETTINGS* out);
LINE create_line_from_settings(const LINESETTINGS* settings);
// Attaches a line to every port whose VLNRCOMn is set; returns how many
// ports got one, -1 when a setting is not understood (that port stays empty).
int attach_lines_from_environment();
