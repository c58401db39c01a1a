// What logon, registration and logoff need from layers above them or not
// built yet (prompt output, display files, menus, events, node queues,
// messages, the sysop's console, the caller's settings). The owning layers
// install their functions at start-up; a null member means the default
// given beside it.
#pragma once

#include <cstdint>
#include <cstdio>

struct LOGONHOOKS {
    // Input prompt n before a line input. Default: print_input_prompt.
    void (*print_input_prompt)(int n);
    // Prompt n with one number for its data. Default: print_prompt_fmt "%ld".
    void (*print_prompt_value)(int n, long value);
    // A display file of the menu-screens directory. Default: display_file.
    void (*display_file)(const char* name);
    // 1 when the menu file has a menu of that name. Default 0.
    int (*has_menu)(const char* name);
    // Runs the menu loop on the named menu until it returns. Default:
    // nothing.
    void (*run_menu)(const char* name);
    // Logon events: mode 0 asks whether a logon window is open now (1 open);
    // mode 1 whether the caller passes it (1 passes). Default: 0, then 1.
    int (*check_logon_events)(int mode);
    // 1 when the alias is on line at another node. Default 0.
    int (*is_user_online)(const char* alias);
    // Posts a message (post_message) with the option text in the mode.
    // Default: nothing.
    void (*post_message)(const char* options, int mode);
    // One of the caller's settings (change_user_setting). Default: nothing.
    int16_t (*change_user_setting)(const char* spec, uint16_t setting);
    // Terminal rows of the run (set_screen_rows). Default: term_rows.
    void (*set_screen_rows)(int rows);
    // Rows of the local screen. Default 25.
    int (*local_screen_rows)();
    // Start message and file areas (set_start_areas). Default: nothing.
    void (*set_start_areas)(int which);
    // The user-editor panel shows the caller / keeps its own copy.
    // Default: nothing.
    void (*show_user_panel)();
    void (*detach_user_panel)();
    // The console panels and the waiting-for-call statistics. Default: nothing.
    void (*arrange_panels)();
    void (*redraw_wfc_stats)();
    // Closes the sysop page window; 1 when it was open. Default 0.
    int (*close_page_window)();
    // Frees the menu engine's gosub stack. Default: nothing.
    void (*free_gosub_stack)();
    // Hangs up the line. Default: modem_hangup.
    void (*hang_up)();
    // Statistics written (update_sysstat). Default: sysstat of the node
    // written from the run state.
    void (*update_sysstat)(int flag);
    // Exports pending FidoNet messages. Default: nothing.
    void (*export_fido_msgs)();
    // Handles this node's queue (drain_node_queue). Default: nothing.
    void (*drain_node_queue)();
    // The caller writes msgtmp in the editor (edit_new_message_file); 1 when
    // it was saved. Default 0.
    int (*edit_new_message_file)();
    // Appends msgtmp to the stream, deleting it afterwards (append_msgtmp
    // mode 1); -1 when nothing was copied. Default: -1.
    int16_t (*append_msgtmp)(FILE* destination, int16_t mode);
};

// Installs the non-null members of hooks (the others stay as installed, so
// several layers can each install their own); null restores every default.
void set_logon_hooks(const LOGONHOOKS* hooks);
const LOGONHOOKS& logon_hooks();
