// The console's one-line windows: a label and one field the sysop edits
// (the capture name, the hang-up text, the logon SACS). Each lives in a
// console window slot of its own until Enter or ESC.
#pragma once

// The longest field of a one-line window.
constexpr int LINE_WINDOW_FIELD_MAX = 76;

// Opens the window across the screen at row top with the label at its left
// and text in the field from column; it gets handler for its keys and is
// selected and raised with the cursor behind the text. The window id, -1
// when it could not be opened.
int open_line_window(int slot, int top, int frame, const char* label, const char* text, int column, int width,
                     int (*handler)(int));
// Closes the window of a console slot (when open) and selects the terminal
// window: the one-line windows and the sysop's other small windows.
void close_slot_window(int slot);

// A one-line window's keys: ESC or a close request closes it, Enter closes
// it and gives the field's text (trailing blanks dropped) to done, whose
// answer is returned; other keys edit the field.
struct LINEWINDOW {
    int slot;
    int column;
    int width;  // at most LINE_WINDOW_FIELD_MAX
    int (*done)(const char* text);
};
int line_window_key(const LINEWINDOW& window, int key);
