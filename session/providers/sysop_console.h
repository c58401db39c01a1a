// The sysop at the node's own screen: the local keys and panels, the
// editors of the configuration and of the users, the capture of a call. The
// console installs its table once at start-up; until it is built
// SYSOPCONSOLE_NOT_BUILT answers: an editor the sysop asks for says it is
// not available yet (on the console and in the caller log), the panels
// stay as they are.
#pragma once

#include "layouts/userrec.h"

struct SYSOPCONSOLE {
    // The configuration editor: missing 1 is the form for a missing
    // configuration, which saves one and returns or ends the program. Not
    // built: missing 1 ends the program with errorlevel 0 and the reason
    // (as leaving the editor without saving); missing 0 says it is not
    // available.
    void (*run_config_editor)(int missing, const char* why);
    // The sysop's menu editor. Not built: not available.
    void (*edit_menus)();
    // The user-editor panel shows the caller / keeps its own copy while the
    // session's record is borrowed. Not built: nothing.
    void (*show_user_panel)();
    void (*detach_user_panel)();
    // The console panels arranged for the call. Not built: nothing.
    void (*arrange_panels)();
    // The user editor's copy of record index when the editor has that very
    // record open (it may hold unsaved changes), else null; the editor
    // re-finds its record after records moved. Not built: null, nothing.
    const USERREC* (*editor_record)(long index);
    void (*refind_editor_record)();
    // The sysop's capture file closed at the end of the run. Not built:
    // nothing.
    void (*close_capture)();
    // The sysop's keys in a window without a handler of its own; returns
    // the key when it was not used. Not built: the key back.
    int (*window_key)(int key);
    // The screen blanker's window handler; gets EVT_INIT to open it. Not
    // built: no blanker (EVT_NONE), so the console lock is never shown.
    int (*blanker_msg)(int event);
};

// The members by name, in order (the list of what is not built yet).
inline constexpr const char* SYSOPCONSOLE_MEMBERS[] = {
    "run_config_editor", "edit_menus",           "show_user_panel", "detach_user_panel", "arrange_panels",
    "editor_record",     "refind_editor_record", "close_capture",   "window_key",        "blanker_msg"};
static_assert(sizeof(SYSOPCONSOLE) ==
              sizeof SYSOPCONSOLE_MEMBERS / sizeof SYSOPCONSOLE_MEMBERS[0] * sizeof(void (*)()));

extern const SYSOPCONSOLE SYSOPCONSOLE_NOT_BUILT;

const SYSOPCONSOLE& sysop_console();
// Replaces the whole table.
void install_sysop_console(const SYSOPCONSOLE& table);
