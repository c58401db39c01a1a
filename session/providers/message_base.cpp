/*
 * Keeps one process-wide table of message-system functions, filled at first with fallbacks.
 * Callers go through message_base() and call a member directly. Installing copies a whole table
 * over the old contents, so a reference obtained earlier sees the new functions. Fallbacks with a
 * return value answer with a failure or with nothing found, while the group map comes back with
 * every bit set.
 */
#include "session/providers/message_base.h"

#include <cstring>

#include "session/paths/not_available.h"

namespace {

int no_post(const char*, int)
{
    report_not_available("Posting messages");
    return -1;
}
void areas_stay(int) {}
// Serves both editor members. msgtmp is neither deleted nor created here, and 255 tells the caller
// that no text was saved.
int no_editor(int)
{
    report_not_available("Writing messages");
    return 255;
}
void nothing_moves() {}
void no_lastread(int, uint16_t) {}
int not_sponsor(const USERREC*, int) { return 0; }
void no_area_name(char* dest, size_t size)
{
    // With a size of 0 even the terminator would not fit, so dest is left untouched.
    if (size) dest[0] = '\0';
}
void no_group_name(int, char* dest, size_t size)
{
    if (size) dest[0] = '\0';
}
void no_menu_screen(int, char* out)
{
    // Ends the string before the log note, so the caller finds a valid empty name. No size is
    // passed, so out must have room for at least this byte.
    out[0] = '\0';
    note_not_available("A message area's own screen");
}
void no_area_choice(int kind, const char*, int)
{
    report_not_available(kind == 0 ? "Choosing a message area" : "Choosing a file area");
}
void no_group_choice(int kind, const char*)
{
    report_not_available(kind == 0 ? "Choosing a message group" : "Choosing a file group");
}
void no_area_editor(int kind) { report_not_available(kind == 0 ? "The message area editor" : "The file area editor"); }
void no_group_editor(int kind)
{
    report_not_available(kind == 0 ? "The message group editor" : "The file group editor");
}
// The record stays untouched, so a caller must test the result before using its contents.
int16_t no_template(int16_t, int16_t, void*) { return 1; }
void no_index(int) {}
void no_nodelist() {}
// Needs room for exactly 32 bytes, 256 groups at 8 per byte. Group 10, for instance, is bit 2 of
// byte 1.
void every_group(int, uint8_t* bits) { memset(bits, 0xFF, 32); }
int no_index_entry(const void*, int, int) { return -1; }
void nothing_packed() {}
int nothing_posted(int, int) { return 0; }

// The initializers must follow the declaration order of the struct. A member left out would be a
// null pointer, and calling it would crash.
constexpr MESSAGEBASE NOT_BUILT = {
    .post_message = no_post,
    .set_start_areas = areas_stay,
    .edit_new_message_file = no_editor,
    .export_fido_msgs = nothing_moves,
    .import_fido_msgs = nothing_moves,
    .reset_lastread = no_lastread,
    .is_msg_area_sponsor = not_sponsor,
    .get_msg_area_name = no_area_name,
    .get_group_name = no_group_name,
    .get_msg_menu_name = no_menu_screen,
    .select_area = no_area_choice,
    .select_group = no_group_choice,
    .edit_area_list = no_area_editor,
    .edit_groups = no_group_editor,
    .read_area_default = no_template,
    .rebuild_area_index = no_index,
    .check_nodelist = no_nodelist,
    .edit_message_file = no_editor,
    .build_group_access_map = every_group,
    .update_area_index = no_index_entry,
    .pack_msg_bases = nothing_packed,
    .check_echo_posted = nothing_posted,
};

MESSAGEBASE installed = NOT_BUILT;

}  // namespace

const MESSAGEBASE MESSAGEBASE_NOT_BUILT = NOT_BUILT;

const MESSAGEBASE& message_base() { return installed; }
void install_message_base(const MESSAGEBASE& table) { installed = table; }
