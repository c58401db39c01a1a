// The message editors: the line editor that works on any terminal, the
// full-screen editor for ANSI and Avatar callers who chose it, the choice
// between them, and what both share (text uploads, the signature, the test
// for an empty text). Both edit a file: lines separated by LF, colour codes
// stored as 10h and an attribute byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Editor flags, one word handed through run_editor to either editor.
inline constexpr int EDITF_NO_ABORT = 0x01;       // no abort, no saving an empty text
inline constexpr int EDITF_KEEP_COLORS = 0x02;    // line editor: no colour code before a loaded text
inline constexpr int EDITF_TEXT_MODE = 0x02;      // full-screen editor: line ends written as CR LF
inline constexpr int EDITF_DROP_COLORS = 0x04;    // full-screen editor: colour codes dropped
inline constexpr int EDITF_SIGN = 0x08;           // full-screen editor: append the signature
inline constexpr int EDITF_LOAD_AS_TEXT = 0x10;   // full-screen editor: the file is the text, not a quote
inline constexpr int EDITF_REAL_NAME_SIG = 0x20;  // the real-name signature
inline constexpr int EDITF_SEVEN_BIT = 0x40;      // characters above 126 refused
inline constexpr int EDITF_NARROW = 0x80;         // full-screen editor: 71 columns

// The most text a message may hold: posting refuses a longer one whole
// (the reader and the tossers read texts into memory).
inline constexpr size_t MESSAGE_TEXT_MAX = 512 * 1024;
// What the editors let a caller write: the rest is room for the signature
// that sign-and-save appends. At this size an editor says the limit is
// reached and takes no more text until lines are deleted.
inline constexpr size_t EDIT_TEXT_MAX = MESSAGE_TEXT_MAX - 8 * 1024;
// What the editors tell the caller then.
inline constexpr char EDIT_LIMIT_TEXT[] = "The message has reached its size limit: no more text fits.";

// Results of edit_message_file.
inline constexpr int EDIT_SAVED = 0;
inline constexpr int EDIT_NOT_SAVED = 255;

// The full-screen editor when the caller chose it and the terminal shows
// ANSI or Avatar, else the line editor.
void run_editor(const char* path, int flags);

// msgtmp of the temporary directory with its present content (a quote
// prepared there is loaded): EDIT_SAVED when msgtmp exists afterwards,
// else EDIT_NOT_SAVED (also without editing when the disk is low). The
// outcome is left for a menu condition to test.
int edit_message_file(int flags);
// edit_message_file on a msgtmp deleted first.
int edit_new_message_file(int flags);

// Edits the file at path, loading it when it exists; after an abort the
// file is as it was (or absent) and the temporary directory is emptied.
void line_editor(const char* path, int flags);

// The full-screen editor (ANSI or Avatar callers): 0, or -1 when nothing
// could be shown.
int edit_fullscreen(const char* path, int flags);

// The full-screen editor without a caller, for the benchmark's redraw
// figures: the file loaded (flags as edit_fullscreen takes them), keys
// pressed one by one, each followed by drawing what changed.
void* open_fullscreen_bench(const char* path, int flags);
void press_fullscreen_bench(void* editor, uint16_t key);
void close_fullscreen_bench(void* editor);

// A text file from the caller into <n>.tmp of the temporary directory: n,
// or 0 when nothing arrived.
int upload_text_file();
// <n>.tmp into out, with control bytes other than LF removed (and bytes
// above 126 with EDITF_SEVEN_BIT); <n>.tmp is deleted.
void copy_tmp_text(FILE* out, int n, int flags);
// The first n from 1 for which <n>.tmp does not exist, its DOS path into
// path (DOS_PATH_SIZE bytes); 0 when every name up to 65535 is taken.
int find_free_tmp_name(char* path);

// The caller's signature as the editors' sign-and-save appends it, from
// the caller's stored texts (real_name: the real-name one); empty when the
// caller has none, and sign-and-save is then not offered.
std::string caller_signature(int real_name);
// Appends the signature, each of its lines ended by LF.
void append_signature(FILE* out, int real_name);
