// The node queue file node.N of the node directory: NODEHDR, this node's
// public status, then the NODEMSG records that other nodes append for it.
// The room files N.cht: CHATROOM, then CHATMEMBER records.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "records are little-endian images of their files");

inline constexpr size_t NODEHDR_SIZE = 104;
inline constexpr size_t NODEMSG_SIZE = 88;
inline constexpr size_t NODEMSG_DATA_SIZE = 82;
inline constexpr int NODE_NUMBER_MAX = 255;  // node.1 .. node.255; node 0 has no queue
inline constexpr int32_t NODEHDR_RATE_LOCAL = -1;

// Message types (3 and 4, the user records moved or saved, are named by the
// session's node queues provider).
inline constexpr uint16_t NODEMSG_PING = 0;
inline constexpr uint16_t NODEMSG_PONG = 1;
inline constexpr uint16_t NODEMSG_DND = 2;
inline constexpr uint16_t NODEMSG_TEXT = 5;
inline constexpr uint16_t NODEMSG_ROOM_LINE = 6;
inline constexpr uint16_t NODEMSG_ROOM_LEAVE = 7;
inline constexpr uint16_t NODEMSG_ROOM_KICK = 8;
inline constexpr uint16_t NODEMSG_ROOM_ENTER = 9;
inline constexpr uint16_t NODEMSG_SYSOP_LINE = 10;
inline constexpr uint16_t NODEMSG_LOGON_EVENT = 11;
inline constexpr uint16_t NODEMSG_TAKE_DOWN = 12;
inline constexpr uint16_t NODEMSG_HANGUP = 13;
inline constexpr uint16_t NODEMSG_EVENT_STATE = 14;
inline constexpr uint16_t NODEMSG_SCREEN_REQ = 20;
inline constexpr uint16_t NODEMSG_SCREEN_READY = 21;
// A record the owner took out of order (a text ahead of it was held back);
// only the owner writes it, over the type of a record it has handled.
inline constexpr uint16_t NODEMSG_TAKEN = 0xFFFF;

#pragma pack(push, 1)

// offset  size  field
//    0    36    user_name       alias of the caller on at that node
//   36    26    city_state      "%s,%s" of the caller's city and state
//   62     4    rate            i32 connect rate, -1 for a local call
//   66     2    activity        u16 activity code; below 107 nobody is on
//   68     4    read_offset     u32 offset of the next unread message; 0 = 104
//   72    32    activity_text   the door's name with activity 136
struct NODEHDR {
    char user_name[36];
    char city_state[26];
    int32_t rate;
    uint16_t activity;
    uint32_t read_offset;
    char activity_text[32];
};

// offset  size  field
//    0     2    from_node   u16 sender
//    2     2    type        u16 NODEMSG_*
//    4     2    length      u16 bytes of data filled, 0..82
//    6    82    data        payload; a text ends at its first NUL
struct NODEMSG {
    uint16_t from_node;
    uint16_t type;
    uint16_t length;
    uint8_t data[82];
};

// A room leave or kick notice: the alias, then the room number.
struct ROOMNOTICE {
    char alias[36];
    uint16_t room;
};

inline constexpr size_t CHATROOM_SIZE = 74;
inline constexpr size_t CHATMEMBER_SIZE = 44;
inline constexpr uint16_t ROOM_NUMBER_MAX = 64999;

// offset  size  field
//    0    36    name      the room's name (up to 35 characters)
//   36    36    owner     alias of the caller who created it
//   72     2    is_private  u16 1 private, 0 public
struct CHATROOM {
    char name[36];
    char owner[36];
    uint16_t is_private;
};

// Member states; bit 0 set: in the room.
inline constexpr uint16_t MEMBER_GONE = 0;
inline constexpr uint16_t MEMBER_JOINED = 1;
inline constexpr uint16_t MEMBER_INVITED = 2;
inline constexpr uint16_t MEMBER_IN_INVITED = 3;

// offset  size  field
//    0    36    name    the member's alias
//   36     2    state   u16 MEMBER_*
//   38     2    node    u16 the member's node
//   40     4    -       no meaning in the file; written as zeros
struct CHATMEMBER {
    char name[36];
    uint16_t state;
    uint16_t node;
    uint8_t unused[4];
};

#pragma pack(pop)

static_assert(sizeof(NODEHDR) == NODEHDR_SIZE);
static_assert(offsetof(NODEHDR, user_name) == 0);
static_assert(offsetof(NODEHDR, city_state) == 36);
static_assert(offsetof(NODEHDR, rate) == 62);
static_assert(offsetof(NODEHDR, activity) == 66);
static_assert(offsetof(NODEHDR, read_offset) == 68);
static_assert(offsetof(NODEHDR, activity_text) == 72);
static_assert(sizeof(NODEMSG) == NODEMSG_SIZE);
static_assert(offsetof(NODEMSG, from_node) == 0);
static_assert(offsetof(NODEMSG, type) == 2);
static_assert(offsetof(NODEMSG, length) == 4);
static_assert(offsetof(NODEMSG, data) == 6);
static_assert(sizeof(NODEMSG::data) == NODEMSG_DATA_SIZE);
static_assert(sizeof(ROOMNOTICE) == 38);
static_assert(offsetof(ROOMNOTICE, room) == 36);
static_assert(sizeof(CHATROOM) == CHATROOM_SIZE);
static_assert(offsetof(CHATROOM, owner) == 36);
static_assert(offsetof(CHATROOM, is_private) == 72);
static_assert(sizeof(CHATMEMBER) == CHATMEMBER_SIZE);
static_assert(offsetof(CHATMEMBER, state) == 36);
static_assert(offsetof(CHATMEMBER, node) == 38);
static_assert(offsetof(CHATMEMBER, unused) == 40);
