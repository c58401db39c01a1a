// The sysop's console panels and small windows beyond the call's own keys:
// the chat availability choice, the logon SACS of this node, the key help
// and the file viewer whose lines can be flashed onto the caller's screen.
#pragma once

#include <string>
#include <vector>

// Console window slots of these windows (the user editor's is its own).
constexpr int SLOT_USER_EDITOR = 3;
constexpr int SLOT_KEY_HELP = 4;
constexpr int SLOT_FILE_VIEWER = 5;
constexpr int SLOT_BROADCAST = 6;
constexpr int SLOT_CHAT_AVAIL = 7;
constexpr int SLOT_LOGON_SACS = 8;

// The file viewer's event to open it and load its default file at once.
constexpr int EVT_VIEWER_DEFAULT = 2048;

// The console laid out for the call: while a caller is on line the user
// editor, the key help and the file viewer open beside the terminal window
// where the screen has room for them, and close where it has none or when
// the call is over. The terminal window keeps the keys.
void arrange_console_panels();

// F8: the window of the three chat availability choices.
void chat_avail_window();
// Alt-T: the one-line window with the session's logon SACS.
void edit_logon_sacs();
// Alt-H and its panel's keys: EVT_INIT opens the panel or raises it.
int show_key_help(int event);
// Alt-F and its panel's keys: EVT_INIT opens the panel asking for a name,
// EVT_VIEWER_DEFAULT opens it on altkeys.vln (log.asc while the node waits
// for calls or when there is no altkeys.vln).
int file_viewer(int event);

// The lines a viewer shows of a text file: every line of the file cut into
// pieces of at most 79 characters, an empty line kept as one empty piece.
// False when the file cannot be opened.
bool read_viewer_lines(const char* path, std::vector<std::string>* lines);

// The sysop's one-line window into the teleconference rooms, opened by the
// chat keys while the node's caller is in a room (EVT_INIT; not on a
// single-node system): each line is sent to every node, this one too, and
// shows in the rooms this node is a member of. EVT_NONE when it took the
// key, else the key.
int sysop_broadcast_window(int event);

// The bytes that show text on the caller's row 12, centred, with the
// caller's cursor saved before and put back after.
std::string flash_line_bytes(const std::string& text);
