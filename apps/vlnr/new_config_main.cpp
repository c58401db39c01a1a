// vlnr-newconfig: writes the installer's first CONFIG.DAT for a node that
// answers telnet callers through the virtual modem.
//
//   vlnr-newconfig <CONFIG.DAT path> <installation directory> [sysop name
//                  [board name]]
//
// The board name greets every caller; it has BOARD_NAME_MAX characters at
// most, and a longer one is refused rather than cut.
// Both paths are DOS form ("C:\BBS\CONFIG.DAT", "C:\BBS") under the drive
// map (VLNR_ROOT, VLNR_DRIVE_<letter>). An existing file is never replaced.
#include <cstdio>
#include <cstring>

#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "store/records/config_defaults.h"
#include "store/records/config_file.h"

namespace {

constexpr char DEFAULT_BOARD_NAME[] = "Velnor BBS";
constexpr size_t BOARD_NAME_MAX = sizeof(CONFIG::board_name) - 1;

// The virtual modem says "CONNECT <rate>" with the rate of its setting
// (38400 unless VLNRCOMn says otherwise) and the error-correction text.
void set_telnet_modem(CONFIG& cfg)
{
    cfg.baud_rate = 38400;
    const struct {
        const char* text;
        uint32_t rate;
    } rows[] = {
        {"CONNECT 9600", 9600},   {"CONNECT 14400", 14400}, {"CONNECT 19200", 19200}, {"CONNECT 28800", 28800},
        {"CONNECT 33600", 33600}, {"CONNECT 38400", 38400}, {"CONNECT 57600", 57600}, {"CONNECT 115200", 115200},
    };
    int row = 4;
    for (const auto& r : rows) {
        set_text_field(cfg.connect_strings[row], r.text);
        cfg.connect_rates[row] = r.rate;
        row++;
    }
    set_text_field(cfg.arq_string, "/ARQ");
    cfg.conn_delay = 500;
    cfg.flags2 |= CFGF2_DETECT_TERMINAL;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: vlnr-newconfig <CONFIG.DAT> <installation directory> [sysop name [board name]]\n");
        return 2;
    }
    const char* board = argc > 4 ? argv[4] : DEFAULT_BOARD_NAME;
    if (std::strlen(board) > BOARD_NAME_MAX || std::strlen(board) == 0) {
        std::fprintf(stderr, "The board name must have 1 to %zu characters.\n", BOARD_NAME_MAX);
        return 2;
    }
    if (host_exists(argv[1])) {
        std::fprintf(stderr, "%s exists already; not replaced\n", argv[1]);
        return 1;
    }
    CONFIG cfg;
    if (set_installer_config(cfg, argv[2]) != 0) {
        std::fprintf(stderr, "%s: a directory path does not fit the record\n", argv[2]);
        return 1;
    }
    set_telnet_modem(cfg);
    set_text_field(cfg.sysop_name, argc > 3 ? argv[3] : "Sysop");
    set_text_field(cfg.board_name, board);
    if (save_config(argv[1], cfg) != 0) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
