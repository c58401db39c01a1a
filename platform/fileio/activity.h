// The activity code a node publishes, and the stack low-water mark.
#pragma once

#include <cstdint>

enum ACTCODE : int16_t {
    ACT_WAITING = 1,
    ACT_WFC_MENU = 2,
    ACT_CONNECT = 3,
    ACT_EVENT = 4,
    ACT_LOGON_MENU = 5,
    ACT_NEW_USER_MENU = 6,
    ACT_LOGON = 7,
    ACT_NEW_USER = 8,
    ACT_GOING_DOWN = 9,
    ACT_MENU_PROMPT = 107,
    ACT_MENU = 108,
    ACT_CHAT = 109,
    ACT_READ_MSGS = 110,
    ACT_POST_MSG = 111,
    ACT_DOWNLOAD = 112,
    ACT_UPLOAD = 113,
    ACT_DOOR = 114,
    ACT_BBS_ADD = 115,
    ACT_BBS_LIST = 116,
    ACT_QUOTE_ADD = 117,
    ACT_STAMP_EDIT = 118,
    ACT_CONFIG_EDIT = 119,
    ACT_EVENT_EDIT = 120,
    ACT_MENU_EDIT = 121,
    ACT_PROTOCOL_EDIT = 122,
    ACT_ARCHIVE_EDIT = 123,
    ACT_MSGAREA_EDIT = 124,
    ACT_FILEAREA_EDIT = 125,
    ACT_BBS_BROWSE = 126,
    ACT_CHAT_ROOM = 127,
    ACT_QUESTIONNAIRE = 129,
    ACT_USER_LIST = 130,
    ACT_TOP_USERS = 131,
    ACT_CALLS_TODAY = 132,
    ACT_USAGE_GRAPH = 133,
    ACT_VOTE_RESULTS = 134,
    ACT_VOTE_POST = 135,
    ACT_NAMED_DOOR = 136,
    ACT_COPY_FILES = 137,
    ACT_ARC_PROCESS = 138,
    ACT_ARC_CONVERT = 139,
    ACT_STARTUP_CHECK = 32767,
};

// Records what the node is doing. going_down_state (1 to 3) is only read for
// ACT_GOING_DOWN and is published as the one-character status text.
void set_activity(int16_t code, uint16_t going_down_state = 0);

// The activity code in force (activity of RUNOPTS through the hooks).
int16_t get_activity();

// keep = 0 first resets the mark. Returns the mark: the lowest stack
// "pointer" seen, as if the stack were a 64 KB segment whose top is 0xFFFE
// (lower = deeper); 0xFFFF = no mark taken yet.
uint16_t get_stack_mark(int keep);
void update_stack_mark();
