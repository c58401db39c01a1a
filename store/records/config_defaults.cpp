/*
 * Fills a CONFIG with the values a new installation starts from. set_installer_config fixes the
 * order: the board defaults zero the whole record, so the modem defaults and the directories have
 * to come after them. The directories are the one step that can fail, when a joined path is too
 * long for its field.
 */
#include "store/records/config_defaults.h"

#include <cstdio>
#include <cstring>

#include "layouts/text_field.h"

namespace {

constexpr uint8_t INSTALLER_COLORS[COLOR_COUNT] = {
    0x0A, 0x03, 0x0E, 0x04, 0x01, 0x0E, 0x4F, 0x0C, 0x0A, 0x0B, 0x04, 0x07, 0x1F, 0x05, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x0C, 0x0B, 0x0E, 0x02, 0x0B, 0x0C, 0x8E, 0x1A, 0x09, 0x04,
};

// The digit 2 and four box-drawing bytes of CP437.
constexpr char CHAT_BAR[] = "\x32\xC4\xB4\xC3\xC4";

// A modem result text and the line rate it stands for; both go to the same row number of the two
// connect tables in CONFIG.
struct CONNECTROW {
    const char* text;
    uint32_t rate;
};

// The position here is the row number in CONFIG. The copying loop has no bound of its own, so this
// list must not outgrow CONNECT_TABLE_ROWS.
constexpr CONNECTROW DEFAULT_CONNECT_ROWS[] = {
    {"NO CARRIER", 1},
    {"CONNECT", 300},
    {"CONNECT 1200", 1200},
    {"CONNECT 2400", 2400},
};

// Pairs a target field with its subdirectory. The pointer leads into the working copy in
// set_config_directories, not into the caller's record.
struct DIRFIELD {
    char* field;  // a char[64] of CONFIG
    const char* subdir;
};

// join_dir gets a bare pointer and cannot see the array's size, so each field in the directory
// table must be this wide.
constexpr size_t DIR_FIELD_WIDTH = 64;
static_assert(sizeof(CONFIG::screens_dir) == DIR_FIELD_WIDTH);

// Joins dest and sub with one backslash into the field; -1 when it does not fit.
int join_dir(char* field, const char* dest, const char* sub)
{
    // Holds 63 characters and the terminator. A dest of 54 characters plus "\FILEXFER" makes 63
    // and fits; with 55 it makes 64 and is refused.
    char path[DIR_FIELD_WIDTH];
    size_t len = strlen(dest);
    const char* sep = (len && dest[len - 1] == '\\') ? "" : "\\";
    int n = snprintf(path, sizeof path, "%s%s%s", dest, sep, sub);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return -1;
    set_text_field(field, DIR_FIELD_WIDTH, path);
    return 0;
}

}  // namespace

void set_bbs_config_defaults(CONFIG& cfg)
{
    // Has to come first: it wipes whatever the record held, and fields not set below stay zero.
    memset(&cfg, 0, sizeof cfg);
    // The length comes from the destination, so INSTALLER_COLORS must not be shorter than
    // cfg.colors.
    memcpy(cfg.colors, INSTALLER_COLORS, sizeof cfg.colors);
    set_text_field(cfg.msg_upload_sacs, "s30");
    set_text_field(cfg.cosysop_sacs, "s200");
    cfg.input_timeout = 5;
    cfg.invalid_pw_area = -1;
    cfg.event_warning = 60;
    cfg.hidden_char = '?';
    set_text_field(cfg.hangup_message, "Bye!");
    set_text_field(cfg.board_name, "Enter your BBS name");
    set_text_field(cfg.reply_header, " * Replying to a message originally to @:");
    set_text_field(cfg.quote_string, "@>");
    set_text_field(cfg.sysop_chat_bar, CHAT_BAR);
    set_text_field(cfg.user_chat_bar, CHAT_BAR);
    cfg.conn_time = 60;
    cfg.flags = CFGF_STRIP_KLUDGES | CFGF_STRIP_SEENBY | CFGF_VIEW_PW_LOCALLY | CFGF_ALLOW_ALIASES;
    cfg.virus_errorlevel = 0;
    cfg.recv_size = 2048;
    cfg.tran_size = 2048;
    set_text_field(cfg.virus_scanner, "SCAN.EXE %1 /nomem /noexpire /nopause /sub /a");
}

void set_modem_config_defaults(CONFIG& cfg)
{
    set_text_field(cfg.modem_init[0], "ATH0S0=0M0X1Q0V1|");
    set_text_field(cfg.hangup_cmd, "~~+++~~ATH0|");
    set_text_field(cfg.answer_cmd, "ATA|");
    set_text_field(cfg.offhook_cmd, "ATH1|");
    set_text_field(cfg.reset_cmd, "ATZ|");
    set_text_field(cfg.ok_result, "OK");
    // The whole table is emptied first, so that rows of an earlier setup do not survive behind the
    // default ones.
    for (int row = 0; row < CONNECT_TABLE_ROWS; ++row) {
        set_text_field(cfg.connect_strings[row], "");
        cfg.connect_rates[row] = 0;
    }
    int row = 0;
    for (const CONNECTROW& r : DEFAULT_CONNECT_ROWS) {
        set_text_field(cfg.connect_strings[row], r.text);
        cfg.connect_rates[row] = r.rate;
        ++row;
    }
    set_text_field(cfg.ring_result, "RING");
    cfg.baud_rate = 1200;
    cfg.max_time_bank = 200;
    cfg.screen_blank = 90;
    cfg.password_tries = 3;
    cfg.conn_delay = 2000;
    cfg.conn_time = 60;
    cfg.init_delay = 0;
    // Only the named bits are cleared, which keeps the board options already in flags. The cast
    // brings the int that ~ yields back to 16 bits.
    cfg.flags &= static_cast<uint16_t>(~(CFGF_CTS_RTS | CFGF_DEC_COMPARE | CFGF_PASS_LOCKED_RATE));
    cfg.flags2 &= static_cast<uint8_t>(~CFGF2_LOCKED_PORT);
}

int set_config_directories(CONFIG& cfg, const char* dest)
{
    // The joins go into a copy that replaces cfg only after the last one has fitted, so a late
    // failure cannot leave old and new directories mixed.
    CONFIG work = cfg;
    const DIRFIELD dirs[] = {
        {work.screens_dir, "SCREENS"},   {work.system_dir, "SYSFILES"},     {work.msgbase_dir, "MSGBASE"},
        {work.filebase_dir, "FILEXFER"}, {work.temp_dir, "VLNREMP"},        {work.node_dir, "NODEDIR"},
        {work.attach_dir, "ATTACH"},     {work.page_sound_dir, "SYSFILES"},
    };
    for (const DIRFIELD& d : dirs) {
        if (join_dir(d.field, dest, d.subdir) != 0) return -1;
    }
    set_text_field(work.nodelist_dir, "");
    cfg = work;
    return 0;
}

// On -1 cfg is not as it was: it already holds the board and modem defaults, with the directories
// empty.
int set_installer_config(CONFIG& cfg, const char* dest)
{
    set_bbs_config_defaults(cfg);
    set_modem_config_defaults(cfg);
    return set_config_directories(cfg, dest);
}
