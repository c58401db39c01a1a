// The FidoNet stored message (one "n.msg" file a message) and the compiled
// nodelist files. All integers are little-endian, as the host writes them.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// FIDOMSG, 190 bytes, the header of a stored message; the text follows it,
// lines ended by CR, the whole text ended by one NUL.
//   0 from char[36]     36 to char[36]        72 subject char[72]
// 144 date_time char[20] ("01 Jan 95  12:34:56", NUL-terminated)
// 164 times_read u16   166 dest_node u16     168 orig_node u16
// 170 cost u16         172 orig_net u16      174 dest_net u16
// 176 dest_zone u16    178 orig_zone u16     180 dest_point u16
// 182 orig_point u16   184 reply_to u16      186 attr u16
// 188 next_reply u16
struct FIDOMSG {
    char from[36];
    char to[36];
    char subject[72];
    char date_time[20];
    uint16_t times_read;
    uint16_t dest_node;
    uint16_t orig_node;
    uint16_t cost;
    uint16_t orig_net;
    uint16_t dest_net;
    uint16_t dest_zone;
    uint16_t orig_zone;
    uint16_t dest_point;
    uint16_t orig_point;
    uint16_t reply_to;
    uint16_t attr;
    uint16_t next_reply;
};

// NODELISTFILE, 14 bytes: one entry of nodelist.vlf.
//   0 name char[13] (a file of the nodelist directory)   13 is_nodelist u8
struct NODELISTFILE {
    char name[13];
    uint8_t is_nodelist;  // 1 the network's nodelist, 0 a private list after it
};

// NODELISTIDX, 8 bytes: one entry of nodelist.vli, one per Zone, Region and
// Host line of each compiled list.
//   0 kind u8   1 file u8 (1-based entry of nodelist.vlf)   2 number i16
//   4 line_offset i32 (where the line starts in its list)
struct NODELISTIDX {
    uint8_t kind;
    uint8_t file;
    int16_t number;
    int32_t line_offset;
};

#pragma pack(pop)

inline constexpr uint8_t NODEIDX_ZONE = 0;
inline constexpr uint8_t NODEIDX_REGION = 1;
inline constexpr uint8_t NODEIDX_HOST = 2;

static_assert(sizeof(FIDOMSG) == 190);
static_assert(offsetof(FIDOMSG, from) == 0);
static_assert(offsetof(FIDOMSG, to) == 36);
static_assert(offsetof(FIDOMSG, subject) == 72);
static_assert(offsetof(FIDOMSG, date_time) == 144);
static_assert(offsetof(FIDOMSG, times_read) == 164);
static_assert(offsetof(FIDOMSG, dest_node) == 166);
static_assert(offsetof(FIDOMSG, orig_node) == 168);
static_assert(offsetof(FIDOMSG, cost) == 170);
static_assert(offsetof(FIDOMSG, orig_net) == 172);
static_assert(offsetof(FIDOMSG, dest_net) == 174);
static_assert(offsetof(FIDOMSG, dest_zone) == 176);
static_assert(offsetof(FIDOMSG, orig_zone) == 178);
static_assert(offsetof(FIDOMSG, dest_point) == 180);
static_assert(offsetof(FIDOMSG, orig_point) == 182);
static_assert(offsetof(FIDOMSG, reply_to) == 184);
static_assert(offsetof(FIDOMSG, attr) == 186);
static_assert(offsetof(FIDOMSG, next_reply) == 188);

static_assert(sizeof(NODELISTFILE) == 14);
static_assert(offsetof(NODELISTFILE, is_nodelist) == 13);

static_assert(sizeof(NODELISTIDX) == 8);
static_assert(offsetof(NODELISTIDX, file) == 1);
static_assert(offsetof(NODELISTIDX, number) == 2);
static_assert(offsetof(NODELISTIDX, line_offset) == 4);
