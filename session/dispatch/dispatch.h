// The menu command dispatcher: one command record in, the feature its
// number stands for carried out. Numbers that belong to the menu loop come
// back to it.
#pragma once

#include <cstdint>

#include "session/menufiles/menu_files.h"

// Command numbers (CMDNUM) the loop and the dispatcher act on by name.
enum CMDNUM : uint16_t {
    CMD_MENU_PROMPT = 0,
    CMD_DISPLAY_FILE = 1,
    CMD_LIST_KEYS = 2,
    CMD_SHOW_PROMPT = 3,
    CMD_VIEW_FILE = 5,
    CMD_BULLETINS = 6,
    CMD_ADD_NEW_USER = 8,
    CMD_ADD_HELP = 9,
    CMD_SHOW_HELP_ONCE = 10,
    CMD_SHOW_HELP = 11,
    CMD_LOGON_AS = 12,
    CMD_PROTOCOL_EDITOR = 13,
    CMD_LOG_TEXT = 14,
    CMD_REGISTER = 18,
    CMD_ADD_QUOTE = 19,
    CMD_GOTO_MENU = 20,
    CMD_GOSUB_MENU = 21,
    CMD_RETURN_MENU = 22,
    CMD_MENU_STOP = 23,
    CMD_LABEL = 24,
    CMD_JUMP_LABEL = 25,
    CMD_GOTO_MENU_CLEAR = 26,
    CMD_LOGOFF = 30,
    CMD_PAGE_SYSOP = 31,
    CMD_WRITE_FILE = 33,
    CMD_SET_COLOR = 35,
    CMD_PRINT_TEXT = 36,
    CMD_PAUSE = 38,
    CMD_CHAT_AVAIL = 39,
    CMD_VERSION = 47,
    CMD_SELECT_MSG_AREA = 104,
    CMD_SELECT_MSG_GROUP = 120,
    CMD_USER_SETTING = 300,
    CMD_USER_SETTING_LAST = 379,
    CMD_SELECT_FILE_AREA = 400,
    CMD_SELECT_FILE_GROUP = 440,
    CMD_QUIT_AFTER_CALL = 550,
    CMD_DO_NOT_DISTURB = 705,
    CMD_DOS_SHELL = 1000,
};

// Results besides the loop-level numbers themselves.
inline constexpr int DISPATCH_DONE = 1;
inline constexpr int DISPATCH_SINGLE_NODE = -1;  // 700..799 on node 0

// Carries out one command. automatic: 1 when the loop runs it on its own
// (/AUTO\ and /1ST\), 0 when the caller chose it, for events and for the
// co-sysop's direct commands. A command without data gets the shared empty
// string as its data (data_len stays 0).
int run_menu_command(MENUCMD* command, int automatic);

// ---- features of layers not built yet --------------------------------------
// A feature entry point taking the command's data.
using MENUFEATURE = void (*)(const char* data);

// Installs the entry point of a command whose feature lives in a layer
// built later (messages, doors, multinode, the sysop's editors ...). Until
// then the command writes one caller-log line saying it is not available
// yet. 0, or -1 when the number is not one of those commands.
int install_menu_feature(uint16_t number, MENUFEATURE feature);
// The name of such a command ("post a message"), null for other numbers.
const char* pending_feature_name(uint16_t number);

// Message and file area and group choice (a layer built later). kind 0
// message, 1 file. select_area gets the command's data, or for a number
// typed at the prompt an empty data and the negated number (0 as -1000).
struct AREASELECTHOOKS {
    void (*select_area)(int kind, const char* data, int number);
    void (*select_group)(int kind, const char* data);
};
// Null members keep "not available yet"; null restores all.
void set_area_select_hooks(const AREASELECTHOOKS* hooks);
// 1 when a chooser was called, 0 when none is installed (logged).
int call_select_area(int kind, const char* data, int number);
int call_select_group(int kind, const char* data);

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

// Shows one display-file specification: names separated by commas, "/ALL"
// for each in turn (else one at random), "/T=n" options.
void show_display_spec(const char* spec);
// The chooser of the random draw (tests). Null puts random() back.
void set_display_spec_random(uint32_t (*random_below)(uint32_t n));
