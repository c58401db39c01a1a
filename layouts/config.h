// CONFIG: the system configuration, the whole 4096-byte content of CONFIG.DAT.
// DIRKIND: the six configured directories that make_path chooses by number.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "records are little-endian images of their files");

// The configured directories, selected by number by make_path.
enum DIRKIND : int {
    DIR_SCREENS = 0,   // menu screens and display files
    DIR_SYSTEM = 1,    // user file, logs, sysstat.dat and the other system files
    DIR_MSGBASE = 2,   // message areas and their indexes
    DIR_FILEBASE = 3,  // file areas and file lists
    DIR_NODELIST = 4,  // nodelist.ctl and the compiled nodelist
    DIR_TEMP = 5,      // the node's work files (RETURN.INF, msgtmp, swap file)
};
inline constexpr int DIRKIND_COUNT = 6;

// Indices into CONFIG::colors; entry n is the PC attribute byte of colour n.
// A * in the comment marks colours only the sample display files use.
enum COLORNUM : int {
    COLOR_PROMPT = 0,             // Default prompt
    COLOR_REGULAR = 1,            // Default regular
    COLOR_YESNO = 2,              // Default yes/no
    COLOR_RESPONSE = 3,           // Default response
    COLOR_EDITOR_TEXT = 4,        // Editor's text (field editor labels)
    COLOR_EDITOR_DATA = 5,        // Editor's data (field editor values)
    COLOR_STATUS_LINE = 6,        // Status-line
    COLOR_MSG_TITLE = 7,          // Message title*
    COLOR_MSG_TO = 8,             // Message to*
    COLOR_MSG_TIME = 9,           // Message time*
    COLOR_MSG_FROM = 10,          // Message from*
    COLOR_MESSAGE = 11,           // Default Message
    COLOR_INPUT_LENGTH = 12,      // Input Length
    COLOR_QUOTED = 13,            // Quoted Text
    COLOR_FILENAME = 14,          // Filename*
    COLOR_FILE_SIZE = 15,         // File Size*
    COLOR_FILE_DATE = 16,         // File Date*
    COLOR_FILE_COST = 17,         // File Cost*
    COLOR_DESCRIPTION = 18,       // Description*
    COLOR_SYSOP_BAR = 19,         // Sysop Bar Color
    COLOR_USER_BAR = 20,          // User Bar Color
    COLOR_SYSOP_CHAT = 21,        // Sysop chat
    COLOR_USER_CHAT = 22,         // User chat
    COLOR_FILE_VIEW = 23,         // File view
    COLOR_HELP_WINDOW = 24,       // Help Window
    COLOR_UPPER_ROW_KEYS = 25,    // Upper Row Keys
    COLOR_EDITOR_HIGHLIGHT = 26,  // Editor's highlight
    COLOR_ORIGIN_LINE = 27,       // Origin Line
    COLOR_TEAR_LINE = 28,         // Tear Line
};
inline constexpr int COLOR_COUNT = 29;

// CONFIG.flags (offset 4092)
inline constexpr uint16_t CFGF_STRIP_KLUDGES = 0x0001;    // hide 01h kludge lines
inline constexpr uint16_t CFGF_STRIP_SEENBY = 0x0002;     // hide "SEEN-BY: " lines
inline constexpr uint16_t CFGF_SYSTEM_CLOSED = 0x0004;    // no new users
inline constexpr uint16_t CFGF_VIEW_PW_LOCALLY = 0x0008;  // echo logon password locally
inline constexpr uint16_t CFGF_HD_PARK = 0x0010;          // park disk heads while waiting
inline constexpr uint16_t CFGF_TEXT_SHELLS = 0x0020;      // display codes may run commands
inline constexpr uint16_t CFGF_RESERVED_0040 = 0x0040;
inline constexpr uint16_t CFGF_SYSOP_AUTOLOGIN = 0x0080;  // local logon = sysop at once
inline constexpr uint16_t CFGF_ALLOW_ALIASES = 0x0100;
inline constexpr uint16_t CFGF_NO_CODES_IN_MSGS = 0x0200;  // 1Ch codes in messages as text
inline constexpr uint16_t CFGF_SAVE_DEFAULT_AREAS = 0x0400;
inline constexpr uint16_t CFGF_NO_REMOTE_SYSOP = 0x0800;
inline constexpr uint16_t CFGF_CTS_RTS = 0x1000;           // hardware flow control
inline constexpr uint16_t CFGF_FORCE_INTERNAL = 0x2000;    // always the internal UART driver
inline constexpr uint16_t CFGF_DEC_COMPARE = 0x4000;       // match answer replies as \nnn codes
inline constexpr uint16_t CFGF_PASS_LOCKED_RATE = 0x8000;  // doors get the locked port rate

// CONFIG.flags2 (offset 4094)
inline constexpr uint8_t CFGF2_EXCLUDE_LOCAL = 0x01;    // local calls not in log.asc/prevcall.dat
inline constexpr uint8_t CFGF2_CHECK_ALL_AREAS = 0x02;  // uploads checked against all areas
inline constexpr uint8_t CFGF2_MODEM_DIAG = 0x04;       // modem dialogue to modem.log
inline constexpr uint8_t CFGF2_LOCKED_PORT = 0x08;
inline constexpr uint8_t CFGF2_LOCAL_OFFHOOK = 0x10;
inline constexpr uint8_t CFGF2_DETECT_TERMINAL = 0x20;
inline constexpr uint8_t CFGF2_LOCK_NO_ARQ = 0x40;
inline constexpr uint8_t CFGF2_RESERVED_80 = 0x80;

inline constexpr size_t CONFIG_SIZE = 4096;
inline constexpr int CONNECT_TABLE_ROWS = 24;
inline constexpr int SYSOP_HOTKEYS = 8;
inline constexpr int MODEM_INIT_STRINGS = 3;
inline constexpr int SYSOP_PASSWORDS = 4;

#pragma pack(push, 1)

// offset  size  field
//    0    36    sysop_name
//   36    64    msgbase_dir        DIR_MSGBASE (2)
//  100    64    screens_dir        DIR_SCREENS (0)
//  164    64    filebase_dir       DIR_FILEBASE (3)
//  228    64    system_dir         DIR_SYSTEM (1)
//  292    64    nodelist_dir       DIR_NODELIST (4)
//  356    64    temp_dir           DIR_TEMP (5)
//  420    64    node_dir
//  484    64    attach_dir
//  548    82    msg_upload_sacs
//  630    82    cosysop_sacs
//  712    29    colors             u8, indexed by COLORNUM
//  741     1    reserved
//  742     2    input_timeout      u16 minutes, 0..255
//  744     1    hidden_char
//  745    51    hangup_message
//  796    52    board_name
//  848    81    terminal_program
//  929    51    origin_line
//  980     8    fido_address       4 x i16: zone, net, node, point
//  988   648    sysop_hotkeys      8 x char[81]
// 1636   138    modem_init         3 x char[46]
// 1774     2    init_delay         u16 ms
// 1776    31    hangup_cmd
// 1807    31    answer_cmd
// 1838    31    offhook_cmd
// 1869     6    sysop_chat_bar
// 1875     6    user_chat_bar
// 1881    10    wfc_drives
// 1891     3    reserved
// 1894     2    video_mode         i16
// 1896     2    recv_size          u16 bytes
// 1898     2    tran_size          u16 bytes
// 1900    31    reset_cmd
// 1931    31    ok_result
// 1962   984    connect_strings    24 x char[41]
// 2946    30    ring_result
// 2976    96    connect_rates      24 x u32
// 3072     2    port               u16, 0 = COM1
// 3074     4    baud_rate          u32
// 3078     4    max_time_bank      u32 minutes
// 3082    68    reserved
// 3150     2    screen_blank       u16 seconds
// 3152     2    password_tries     u16
// 3154     2    min_disk_free      u16 KB
// 3156     2    invalid_pw_area    i16
// 3158     2    change_pw_days     u16
// 3160     2    reinit_time        u16 minutes
// 3162     2    conn_delay         u16 ms
// 3164    60    reply_header
// 3224    14    quote_string
// 3238    64    passwords          4 x char[16]
// 3302     1    display_passwords  u8 bits
// 3303     1    bbs_password       u8 0..4
// 3304    64    page_sound_dir
// 3368    82    virus_scanner
// 3450     2    virus_errorlevel   i16
// 3452    10    arq_string
// 3462     2    event_warning      u16 minutes
// 3464     2    bidir_upload_area  i16
// 3466     2    conn_time          u16 seconds
// 3468     2    feedback_pw_area   i16
// 3470   622    reserved
// 4092     2    flags              u16, CFGF_*
// 4094     1    flags2             u8, CFGF2_*
// 4095     1    reserved
//
// Reserved bytes are never interpreted; they are kept as read.
struct CONFIG {
    char sysop_name[36];
    char msgbase_dir[64];
    char screens_dir[64];
    char filebase_dir[64];
    char system_dir[64];
    char nodelist_dir[64];
    char temp_dir[64];
    char node_dir[64];
    char attach_dir[64];
    char msg_upload_sacs[82];
    char cosysop_sacs[82];
    uint8_t colors[COLOR_COUNT];
    uint8_t reserved_741;
    uint16_t input_timeout;
    char hidden_char;
    char hangup_message[51];
    char board_name[52];
    char terminal_program[81];
    char origin_line[51];
    int16_t fido_address[4];
    char sysop_hotkeys[SYSOP_HOTKEYS][81];
    char modem_init[MODEM_INIT_STRINGS][46];
    uint16_t init_delay;
    char hangup_cmd[31];
    char answer_cmd[31];
    char offhook_cmd[31];
    char sysop_chat_bar[6];
    char user_chat_bar[6];
    char wfc_drives[10];
    uint8_t reserved_1891[3];
    int16_t video_mode;
    uint16_t recv_size;
    uint16_t tran_size;
    char reset_cmd[31];
    char ok_result[31];
    char connect_strings[CONNECT_TABLE_ROWS][41];
    char ring_result[30];
    uint32_t connect_rates[CONNECT_TABLE_ROWS];
    uint16_t port;
    uint32_t baud_rate;
    uint32_t max_time_bank;
    uint8_t reserved_3082[68];
    uint16_t screen_blank;
    uint16_t password_tries;
    uint16_t min_disk_free;
    int16_t invalid_pw_area;
    uint16_t change_pw_days;
    uint16_t reinit_time;
    uint16_t conn_delay;
    char reply_header[60];
    char quote_string[14];
    char passwords[SYSOP_PASSWORDS][16];
    uint8_t display_passwords;
    uint8_t bbs_password;
    char page_sound_dir[64];
    char virus_scanner[82];
    int16_t virus_errorlevel;
    char arq_string[10];
    uint16_t event_warning;
    int16_t bidir_upload_area;
    uint16_t conn_time;
    int16_t feedback_pw_area;
    uint8_t reserved_3470[622];
    uint16_t flags;
    uint8_t flags2;
    uint8_t reserved_4095;
};

#pragma pack(pop)

static_assert(sizeof(CONFIG) == CONFIG_SIZE);
static_assert(offsetof(CONFIG, sysop_name) == 0);
static_assert(offsetof(CONFIG, msgbase_dir) == 36);
static_assert(offsetof(CONFIG, screens_dir) == 100);
static_assert(offsetof(CONFIG, filebase_dir) == 164);
static_assert(offsetof(CONFIG, system_dir) == 228);
static_assert(offsetof(CONFIG, nodelist_dir) == 292);
static_assert(offsetof(CONFIG, temp_dir) == 356);
static_assert(offsetof(CONFIG, node_dir) == 420);
static_assert(offsetof(CONFIG, attach_dir) == 484);
static_assert(offsetof(CONFIG, msg_upload_sacs) == 548);
static_assert(offsetof(CONFIG, cosysop_sacs) == 630);
static_assert(offsetof(CONFIG, colors) == 712);
static_assert(offsetof(CONFIG, reserved_741) == 741);
static_assert(offsetof(CONFIG, input_timeout) == 742);
static_assert(offsetof(CONFIG, hidden_char) == 744);
static_assert(offsetof(CONFIG, hangup_message) == 745);
static_assert(offsetof(CONFIG, board_name) == 796);
static_assert(offsetof(CONFIG, terminal_program) == 848);
static_assert(offsetof(CONFIG, origin_line) == 929);
static_assert(offsetof(CONFIG, fido_address) == 980);
static_assert(offsetof(CONFIG, sysop_hotkeys) == 988);
static_assert(offsetof(CONFIG, modem_init) == 1636);
static_assert(offsetof(CONFIG, init_delay) == 1774);
static_assert(offsetof(CONFIG, hangup_cmd) == 1776);
static_assert(offsetof(CONFIG, answer_cmd) == 1807);
static_assert(offsetof(CONFIG, offhook_cmd) == 1838);
static_assert(offsetof(CONFIG, sysop_chat_bar) == 1869);
static_assert(offsetof(CONFIG, user_chat_bar) == 1875);
static_assert(offsetof(CONFIG, wfc_drives) == 1881);
static_assert(offsetof(CONFIG, reserved_1891) == 1891);
static_assert(offsetof(CONFIG, video_mode) == 1894);
static_assert(offsetof(CONFIG, recv_size) == 1896);
static_assert(offsetof(CONFIG, tran_size) == 1898);
static_assert(offsetof(CONFIG, reset_cmd) == 1900);
static_assert(offsetof(CONFIG, ok_result) == 1931);
static_assert(offsetof(CONFIG, connect_strings) == 1962);
static_assert(offsetof(CONFIG, ring_result) == 2946);
static_assert(offsetof(CONFIG, connect_rates) == 2976);
static_assert(offsetof(CONFIG, port) == 3072);
static_assert(offsetof(CONFIG, baud_rate) == 3074);
static_assert(offsetof(CONFIG, max_time_bank) == 3078);
static_assert(offsetof(CONFIG, reserved_3082) == 3082);
static_assert(offsetof(CONFIG, screen_blank) == 3150);
static_assert(offsetof(CONFIG, password_tries) == 3152);
static_assert(offsetof(CONFIG, min_disk_free) == 3154);
static_assert(offsetof(CONFIG, invalid_pw_area) == 3156);
static_assert(offsetof(CONFIG, change_pw_days) == 3158);
static_assert(offsetof(CONFIG, reinit_time) == 3160);
static_assert(offsetof(CONFIG, conn_delay) == 3162);
static_assert(offsetof(CONFIG, reply_header) == 3164);
static_assert(offsetof(CONFIG, quote_string) == 3224);
static_assert(offsetof(CONFIG, passwords) == 3238);
static_assert(offsetof(CONFIG, display_passwords) == 3302);
static_assert(offsetof(CONFIG, bbs_password) == 3303);
static_assert(offsetof(CONFIG, page_sound_dir) == 3304);
static_assert(offsetof(CONFIG, virus_scanner) == 3368);
static_assert(offsetof(CONFIG, virus_errorlevel) == 3450);
static_assert(offsetof(CONFIG, arq_string) == 3452);
static_assert(offsetof(CONFIG, event_warning) == 3462);
static_assert(offsetof(CONFIG, bidir_upload_area) == 3464);
static_assert(offsetof(CONFIG, conn_time) == 3466);
static_assert(offsetof(CONFIG, feedback_pw_area) == 3468);
static_assert(offsetof(CONFIG, reserved_3470) == 3470);
static_assert(offsetof(CONFIG, flags) == 4092);
static_assert(offsetof(CONFIG, flags2) == 4094);
static_assert(offsetof(CONFIG, reserved_4095) == 4095);
