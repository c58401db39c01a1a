// Copying whole files into open files (the message editor's work file
// msgtmp above all), and the text-file menu commands.
#pragma once

#include <cstdint>
#include <cstdio>

#include "session/providers/caller_extras.h"

// Copies the whole source, from its start, to the destination's current
// position in chunks of up to 65000 bytes, and closes the source. -1 when
// the source holds 3 bytes or fewer (nothing written), when no copy
// buffer can be had, or when reading or writing fails.
int16_t copy_file_data(FILE* source, FILE* destination);

// Appends msgtmp of the node's temporary directory to the destination.
// -1 when msgtmp is missing, holds 3 bytes or fewer, or cannot be copied.
int16_t append_msgtmp(FILE* destination, int16_t mode);

// Menu command 162 (data: a number of days, else asked): users last on more
// than that many days (and one) ago are marked deleted, no-kill users
// excepted, and their votes removed; the count is shown.
struct MENUCMD;
int purge_users_command(MENUCMD* command);

// Menu command 161 (data: a file pattern, else asked; a typed one is
// a plain name of the current directory): deletes every matching file,
// logging each (LOG.ASC excepted) and telling the caller.
int delete_files_command(MENUCMD* command);

// The file a text-file command works on, into out (DOS_PATH_SIZE bytes):
// the menu data as the sysop wrote it, or, with no data, after ask()
// shows the question, a typed plain name of the menu screens directory
// (anything else is refused with prompt 122). False for none.
bool command_file_path(const char* data, void (*ask)(), char* out);

// Menu command 163 (data: a file name, optionally " /G" for the boxed
// form; else a plain name of the menu screens directory is asked): the
// caller writes an entry that goes, dated, before the file's older ones.
int dated_entry_command(MENUCMD* command);
// One journal line: boxed (the row attribute not 0, switching with every
// row) or the text as it is.
void write_journal_line(const char* text, FILE* f, uint8_t* attr);
// One editor line as journal lines of at most width - 2 visible characters,
// cut at a blank where there is one.
void wrap_journal_text(const char* line, FILE* f, int width, uint8_t* attr);

// Menu command 160 (data: a file name, else a plain name of the menu
// screens directory is asked): the file in the full-screen editor, for
// callers who use it on an ANSI or Avatar terminal.
int edit_text_file_command(MENUCMD* command);
