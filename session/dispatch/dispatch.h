// The menu command dispatcher: one command record in, the feature its
// number stands for carried out. Numbers that belong to the menu loop come
// back to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layouts/command_numbers.h"
#include "session/menufiles/menu_files.h"

// Results besides the loop-level numbers themselves.
inline constexpr int DISPATCH_DONE = 1;
inline constexpr int DISPATCH_SINGLE_NODE = -1;  // 700..799 on node 0

// Carries out one command. automatic: 1 when the loop runs it on its own
// (/AUTO\ and /1ST\), 0 when the caller chose it, for events and for the
// co-sysop's direct commands. A command without data gets the shared empty
// string as its data (data_len stays 0).
int run_menu_command(MENUCMD* command, int automatic);

// ---- the table of commands ------------------------------------------------
// What a feature answers: it was carried out, or its number goes back to
// the menu loop (as for the prompt, goto and an empty help queue).
inline constexpr int FEATURE_DONE = 1;
inline constexpr int FEATURE_TO_LOOP = 0;

// A command's feature: gets the command record, whose data is never null.
using MENUFEATURE = int (*)(MENUCMD* command);
// The feature of a command whose layer is not built yet.
inline constexpr MENUFEATURE FEATURE_NOT_BUILT = nullptr;

// One row of the program's table: the numbers first..last, what they do
// (a short text: "Posting messages") and the feature.
struct MENUCOMMAND {
    uint16_t first;
    uint16_t last;
    const char* name;
    MENUFEATURE feature;
};

// Installs the program's whole table of commands (it must outlive the
// run); nothing installed: every number goes back to the loop. A number
// whose row has no feature tells the caller it is not available yet and
// writes one caller-log line.
void install_menu_commands(const MENUCOMMAND* table, size_t count);
template <size_t N>
void install_menu_commands(const MENUCOMMAND (&table)[N])
{
    install_menu_commands(table, N);
}
// The row of a number, null when no row has it.
const MENUCOMMAND* find_menu_command(uint16_t number);
// Every row of the installed table, in order (count in *count).
const MENUCOMMAND* menu_command_table(size_t* count);

// The help commands 9, 10 and 11 of this module.
int queue_help_command(MENUCMD* command);
int show_help_once_command(MENUCMD* command);
int show_help_command(MENUCMD* command);

// ---- the help queue (state of all menu loops of a call) --------------------
// Display specs queued by command 9, shown by 10 and 11.
void clear_help_queue();
// Help screens queued since the menu was entered.
int help_queue_length();
// The two help flags: shown (the queued screens were shown since the last
// command the caller chose) and taken (a show-help command ran since the
// menu was entered).
int help_shown();
int help_taken();
void clear_help_flags();
void set_help_shown(int on);
