// The menu commands of the session engine itself, as features of the
// program's table of commands: each gets the command record (data never
// null) and answers FEATURE_DONE, or FEATURE_TO_LOOP when its number goes
// back to the menu loop.
#pragma once

#include "session/dispatch/dispatch.h"

int back_to_loop(MENUCMD* command);             // 0 the prompt, 20 goto
int show_display_command(MENUCMD* command);     // 1
int show_prompt_command(MENUCMD* command);      // 3
int view_output_command(MENUCMD* command);      // 5
int add_new_user_command(MENUCMD* command);     // 8
int logon_as_command(MENUCMD* command);         // 12
int edit_protocols_command(MENUCMD* command);   // 13
int log_text_command(MENUCMD* command);         // 14
int register_command(MENUCMD* command);         // 18
int logoff_menu_command(MENUCMD* command);      // 30
int write_file_command(MENUCMD* command);       // 33
int set_color_command(MENUCMD* command);        // 35
int print_text_command(MENUCMD* command);       // 36
int pause_command(MENUCMD* command);            // 38
int chat_available_command(MENUCMD* command);   // 39
int show_version_command(MENUCMD* command);     // 47
int select_area_command(MENUCMD* command);      // 104, 400
int select_group_command(MENUCMD* command);     // 120, 440
int set_variable_command(MENUCMD* command);     // 200
int ask_variable_command(MENUCMD* command);     // 201
int input_variable_command(MENUCMD* command);   // 202
int change_setting_command(MENUCMD* command);   // 300..379
int pack_users_command(MENUCMD* command);       // 381
int quit_after_call_command(MENUCMD* command);  // 550
int do_not_disturb_command(MENUCMD* command);   // 705
