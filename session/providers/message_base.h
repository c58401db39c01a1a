// What the session engine asks of the message system. The message system
// installs its table once at start-up; until it is built MESSAGEBASE_NOT_BUILT
// answers: what a caller asks for says it is not available yet (one line to
// the caller, one to the caller log), what runs on its own does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layouts/userrec.h"

struct MESSAGEBASE {
    // Posts a message as the option text says ("/A" area, "/S" subject,
    // "/T" addressee ...); mode -1 is the menu form, -2 posts msgtmp of the
    // temporary directory as a system message. 0 posted, -1 refused or
    // aborted. Not built: not available, -1.
    int (*post_message)(const char* options, int mode);
    // The caller's message and file areas at logon (which: bit 0x1 message,
    // 0x2 file). Not built: the areas stay.
    void (*set_start_areas)(int which);
    // Deletes msgtmp and lets the caller write it with the chosen editor
    // (flags as the editors take them): 0 saved, 255 not saved. Not built:
    // not available, 255.
    int (*edit_new_message_file)(int flags);
    // Pending echomail and netmail out as stored messages (at logoff), and
    // new stored messages in (the IMPORT run). Not built: nothing moves.
    void (*export_fido_msgs)();
    void (*import_fido_msgs)();
    // Sets the user's last-read number in the area to 0 (an area outside
    // 0..999: in every area, with the combined-scan choice cleared too, so
    // a reused user number inherits nothing). Not built: nothing.
    void (*reset_lastread)(int area, uint16_t user_number);
    // 1 when the user passes the Sponsor SACS of message area n (n < 0: the
    // current area). Not built: 0.
    int (*is_msg_area_sponsor)(const USERREC* user, int area);
    // Name of the current message area, and of the current message (kind 0)
    // or file (kind 1) group, into dest. Not built: empty.
    void (*get_msg_area_name)(char* dest, size_t size);
    void (*get_group_name)(int kind, char* dest, size_t size);
    // The message area's own menu screen (display spec kind 6) into out
    // (82 bytes); empty when it has none. Not built: empty, one caller-log
    // line.
    void (*get_msg_menu_name)(int area, char* out);
    // Area choice (kind 0 message, 1 file) with the command's data, or for
    // a number typed at a menu prompt an empty data and the negated number
    // (0 as -1000); group choice with the data. Not built: not available.
    void (*select_area)(int kind, const char* data, int number);
    void (*select_group)(int kind, const char* data);
    // The sysop's list editors of the message (kind 0) or file (kind 1)
    // areas and of their groups. Not built: not available.
    void (*edit_area_list)(int kind);
    void (*edit_groups)(int kind);
    // Area template n (1..999) of kind 0 (message) or 1 (file) into the
    // record: 0 when it was read, 1 when not. Not built: 1.
    int16_t (*read_area_default)(int16_t number, int16_t kind, void* record);
    // The start-up checks: the area index of kind 0 (message) or 1 (file)
    // rebuilt; the nodelist checked. Not built: nothing.
    void (*rebuild_area_index)(int kind);
    void (*check_nodelist)();
    // As edit_new_message_file, but the editor starts from what msgtmp
    // holds (a stored text being changed). Not built: not available, 255.
    int (*edit_message_file)(int flags);
    // The groups of kind 0 (message) or 1 (file) the current user may use
    // into 32 bytes (group g = bit g % 8 of byte g / 8). Not built: every
    // group.
    void (*build_group_access_map)(int kind, uint8_t* bits);
    // The area index entry of area n of kind 0 or 1 from the first 112
    // bytes of its record (inserted in order or replaced): 0, or -1 when it
    // could not be written. Not built: -1, the index untouched.
    int (*update_area_index)(const void* head, int kind, int area);
    // The maintenance event's pack of every message area. Not built:
    // nothing packed.
    void (*pack_msg_bases)();
    // 1 when the export list holds a message of the kind (0 echo/net mail
    // to export, 1 already marked) in an area of the group (256: any). Not
    // built: 0.
    int (*check_echo_posted)(int group, int kind);
};

// The members by name, in order (the list of what is not built yet).
inline constexpr const char* MESSAGEBASE_MEMBERS[] = {
    "post_message",       "set_start_areas",     "edit_new_message_file", "export_fido_msgs", "import_fido_msgs",
    "reset_lastread",     "is_msg_area_sponsor", "get_msg_area_name",     "get_group_name",   "get_msg_menu_name",
    "select_area",        "select_group",        "edit_area_list",        "edit_groups",      "read_area_default",
    "rebuild_area_index", "check_nodelist",      "edit_message_file",     "build_group_access_map", "update_area_index",
    "pack_msg_bases",     "check_echo_posted"};
static_assert(sizeof(MESSAGEBASE) == sizeof MESSAGEBASE_MEMBERS / sizeof MESSAGEBASE_MEMBERS[0] * sizeof(void (*)()));

extern const MESSAGEBASE MESSAGEBASE_NOT_BUILT;

const MESSAGEBASE& message_base();
// Replaces the whole table.
void install_message_base(const MESSAGEBASE& table);
