// Transfer protocol definitions of "prtcls.dat" (system directory): a
// little-endian u16 record count at offset 0, then `count` PROTOCOL records,
// record i at 2 + 758 * i.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are little-endian");

#pragma pack(push, 1)

// PROTOCOL, 758 bytes.
//   0 name char[21]           21 key char              22 sacs char[81]
// 103 upload_cmd char[128]   231 download_cmd char[128] 359 log_file char[81]
// 440 dl_ok_codes char[41]   481 ul_ok_codes char[41]   522 dl_error_codes char[41]
// 563 ul_error_codes char[41] 604 carrier_codes char[81] 685 type u8
// 686 efficiency float       690 log_lines i16          692 name_line i16
// 694 name_field i16         696 ok_line i16            698 ok_field i16
// 700 error_line i16         702 error_field i16        704 carrier_line i16
// 706 carrier_field i16      708 cps_line i16           710 cps_field i16
// 712 reserved[46]
struct PROTOCOL {
    char name[21];
    char key;
    char sacs[81];
    char upload_cmd[128];
    char download_cmd[128];
    char log_file[81];
    char dl_ok_codes[41];
    char ul_ok_codes[41];
    char dl_error_codes[41];
    char ul_error_codes[41];
    char carrier_codes[81];
    uint8_t type;
    float efficiency;
    int16_t log_lines;
    int16_t name_line;
    int16_t name_field;
    int16_t ok_line;
    int16_t ok_field;
    int16_t error_line;
    int16_t error_field;
    int16_t carrier_line;
    int16_t carrier_field;
    int16_t cps_line;
    int16_t cps_field;
    uint8_t reserved[46];
};

#pragma pack(pop)

static_assert(sizeof(PROTOCOL) == 758);
static_assert(offsetof(PROTOCOL, name) == 0);
static_assert(offsetof(PROTOCOL, key) == 21);
static_assert(offsetof(PROTOCOL, sacs) == 22);
static_assert(offsetof(PROTOCOL, upload_cmd) == 103);
static_assert(offsetof(PROTOCOL, download_cmd) == 231);
static_assert(offsetof(PROTOCOL, log_file) == 359);
static_assert(offsetof(PROTOCOL, dl_ok_codes) == 440);
static_assert(offsetof(PROTOCOL, ul_ok_codes) == 481);
static_assert(offsetof(PROTOCOL, dl_error_codes) == 522);
static_assert(offsetof(PROTOCOL, ul_error_codes) == 563);
static_assert(offsetof(PROTOCOL, carrier_codes) == 604);
static_assert(offsetof(PROTOCOL, type) == 685);
static_assert(offsetof(PROTOCOL, efficiency) == 686);
static_assert(offsetof(PROTOCOL, log_lines) == 690);
static_assert(offsetof(PROTOCOL, name_line) == 692);
static_assert(offsetof(PROTOCOL, name_field) == 694);
static_assert(offsetof(PROTOCOL, ok_line) == 696);
static_assert(offsetof(PROTOCOL, ok_field) == 698);
static_assert(offsetof(PROTOCOL, error_line) == 700);
static_assert(offsetof(PROTOCOL, error_field) == 702);
static_assert(offsetof(PROTOCOL, carrier_line) == 704);
static_assert(offsetof(PROTOCOL, carrier_field) == 706);
static_assert(offsetof(PROTOCOL, cps_line) == 708);
static_assert(offsetof(PROTOCOL, cps_field) == 710);
static_assert(offsetof(PROTOCOL, reserved) == 712);

// PROTOCOL.type
constexpr uint8_t PROTO_PLAIN = 0;
constexpr uint8_t PROTO_BATCH = 1;
constexpr uint8_t PROTO_NAMED = 2;
constexpr uint8_t PROTO_BIDIR = 3;

constexpr size_t PROTOCOL_SIZE = sizeof(PROTOCOL);
