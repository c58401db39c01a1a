// The program's version line and its six built-in local screens: the
// sysop's key help, the waiting-for-call frame, the full-screen editor's
// header, the user editor's page line and the two file-transfer boxes.
// The owners of those screens fill in the values afterwards.
#pragma once

constexpr int LOCAL_SCREEN_COUNT = 6;

enum LOCALSCREEN : int {
    SCREEN_KEY_HELP = 0,
    SCREEN_WFC_FRAME = 1,
    SCREEN_EDITOR_HEADER = 2,
    SCREEN_USER_EDITOR_PAGE = 3,
    SCREEN_SEND_BOX = 4,
    SCREEN_RECEIVE_BOX = 5,
};

// Build date of the program, shown on the version line.
constexpr int VLNR_BUILD_MONTH = 12;
constexpr int VLNR_BUILD_DAY = 27;
constexpr int VLNR_BUILD_YEAR = 2026;

// Bytes format_version needs at most, NUL included.
constexpr int VERSION_LINE_SIZE = 50;

// The template text of screen n (CP437), null for another n.
const char* local_screen_template(int n);

// window_id -1: the template goes to the caller and the terminal window;
// otherwise into that console window. Another screen number: nothing.
void draw_screen_frame(int window_id, int n);

// "Velnor BBS v1.19 (12/27/26)" into buffer (VERSION_LINE_SIZE bytes).
void format_version(char* buffer);
// A line feed, the version line, a line feed, the maker's notice and an
// empty line, through the terminal.
void show_version();
