// Every menu command of the node program, by number: what it does and the
// feature that does it. Adding a command is one row here; a row with
// FEATURE_NOT_BUILT tells the caller that it is not available yet.
// Numbers without a row (2, 21 to 26 and the gaps) go back to the menu loop.
#include "apps/vlnr/menu_commands.h"

#include "extras/bbslist/bbslist.h"
#include "extras/chat/chat.h"
#include "extras/questionnaires/questionnaires.h"
#include "extras/quotes/quotes.h"
#include "extras/textfiles/text_files.h"
#include "extras/voting/voting.h"
#include "files/archive/archive_commands.h"
#include "files/areaedit/file_area_editor.h"
#include "files/downloadcmds/download_commands.h"
#include "files/entryedit/entry_editor.h"
#include "files/listings/listings.h"
#include "files/lists/list_commands.h"
#include "files/maintenance/file_maintenance.h"
#include "files/uploads/uploads.h"
#include "messages/areaedit/area_editor.h"
#include "messages/areaidx/area_delete.h"
#include "messages/areas/msg_area_access.h"
#include "messages/fidonode/fidonode.h"
#include "messages/mailcheck/mail_commands.h"
#include "messages/posting/posting.h"
#include "session/bulletins/bulletins.h"
#include "session/commands/session_commands.h"
#include "session/console/sysop_keys.h"
#include "session/doors/door_runner.h"
#include "session/editors/config_editor.h"
#include "session/events/event_editor.h"
#include "session/menueditor/menu_editor.h"
#include "session/nodes/node_commands.h"
#include "session/nodes/rooms.h"
#include "session/statscreens/stat_screens.h"

// Maps ranges of menu command numbers to handler functions, as rows of first number, last number,
// name and handler. wire_node_program hands the table to install_menu_commands with its row count,
// and list_unbuilt later walks the installed table, printing the first number and name of rows
// whose handler is FEATURE_NOT_BUILT. The user settings row alone spans a range, CMD_USER_SETTING
// to CMD_USER_SETTING_LAST; the others give one number twice. Some handlers serve several rows,
// such as select_area_command for message and file areas, so the function pointer alone does not
// tell which command was chosen.
const MENUCOMMAND MENU_COMMANDS[] = {
    {CMD_MENU_PROMPT, CMD_MENU_PROMPT, "The menu prompt", back_to_loop},
    {CMD_DISPLAY_FILE, CMD_DISPLAY_FILE, "Showing a screen", show_display_command},
    {CMD_SHOW_PROMPT, CMD_SHOW_PROMPT, "Showing a prompt", show_prompt_command},
    {CMD_VIEW_FILE, CMD_VIEW_FILE, "Viewing a program's output", view_output_command},
    {CMD_BULLETINS, CMD_BULLETINS, "Bulletins", bulletins_command},
    {CMD_ADD_NEW_USER, CMD_ADD_NEW_USER, "Adding the new user", add_new_user_command},
    {CMD_ADD_HELP, CMD_ADD_HELP, "Queueing a help screen", queue_help_command},
    {CMD_SHOW_HELP_ONCE, CMD_SHOW_HELP_ONCE, "Help screens", show_help_once_command},
    {CMD_SHOW_HELP, CMD_SHOW_HELP, "Help screens", show_help_command},
    {CMD_LOGON_AS, CMD_LOGON_AS, "Logging on as another user", logon_as_command},
    {CMD_PROTOCOL_EDITOR, CMD_PROTOCOL_EDITOR, "The protocol editor", edit_protocols_command},
    {CMD_LOG_TEXT, CMD_LOG_TEXT, "A caller-log line", log_text_command},
    {CMD_EVENT_EDITOR, CMD_EVENT_EDITOR, "The event editor", event_editor_command},
    {CMD_CONFIG_EDITOR, CMD_CONFIG_EDITOR, "The configuration editor", config_editor_command},
    {CMD_MENU_EDITOR, CMD_MENU_EDITOR, "The menu editor", menu_editor_command},
    {CMD_REGISTER, CMD_REGISTER, "Registering", register_command},
    {CMD_ADD_QUOTE, CMD_ADD_QUOTE, "Adding a quote", add_quote_command},
    {CMD_GOTO_MENU, CMD_GOTO_MENU, "Going to a menu", back_to_loop},
    {CMD_LOGOFF, CMD_LOGOFF, "Logging off", logoff_menu_command},
    {CMD_PAGE_SYSOP, CMD_PAGE_SYSOP, "Paging the sysop", page_sysop_command},
    {CMD_WRITE_FILE, CMD_WRITE_FILE, "Writing a text file", write_file_command},
    {CMD_SET_COLOR, CMD_SET_COLOR, "Setting a colour", set_color_command},
    {CMD_PRINT_TEXT, CMD_PRINT_TEXT, "Printing a text", print_text_command},
    {CMD_PAUSE, CMD_PAUSE, "A pause", pause_command},
    {CMD_CHAT_AVAIL, CMD_CHAT_AVAIL, "Sysop chat availability", chat_available_command},
    {CMD_TOP_USERS, CMD_TOP_USERS, "The top users", top_users_command},
    {CMD_CALLS_TODAY, CMD_CALLS_TODAY, "Today's callers", calls_today_command},
    {CMD_USER_LIST, CMD_USER_LIST, "The user list", user_list_command},
    {CMD_CREDITS, CMD_CREDITS, "The credits", credits_command},
    {CMD_VERSION, CMD_VERSION, "The version screen", show_version_command},
    {CMD_USAGE_GRAPH, CMD_USAGE_GRAPH, "The usage graph", usage_graph_command},
    {CMD_POST_MESSAGE, CMD_POST_MESSAGE, "Posting messages", post_message_command},
    {CMD_EDIT_MSG_AREA, CMD_EDIT_MSG_AREA, "The message area editor", edit_msg_area_command},
    {CMD_READ_MESSAGES, CMD_READ_MESSAGES, "Reading messages", read_messages_command},
    {CMD_CHECK_MAIL, CMD_CHECK_MAIL, "Checking for mail", check_mail_command},
    {CMD_SELECT_MSG_AREA, CMD_SELECT_MSG_AREA, "Choosing a message area", select_area_command},
    {CMD_NEW_MSG_COUNTS, CMD_NEW_MSG_COUNTS, "New message counts", combined_scan_command},
    {CMD_PACK_MSG_BASE, CMD_PACK_MSG_BASE, "Packing the message area", pack_msg_area_command},
    {CMD_REBUILD_ECHOINFO, CMD_REBUILD_ECHOINFO, "Rebuilding the export list", rebuild_echoinfo_command},
    {CMD_RELINK_REPLIES, CMD_RELINK_REPLIES, "Relinking replies", relink_replies_command},
    {CMD_DELETE_MSG_AREA, CMD_DELETE_MSG_AREA, "Deleting a message area", delete_area_command},
    {CMD_SELECT_MSG_GROUP, CMD_SELECT_MSG_GROUP, "Choosing a message group", select_group_command},
    {CMD_COMPILE_NODELIST, CMD_COMPILE_NODELIST, "Compiling the nodelists", compile_nodelist_command},
    {CMD_QUESTIONNAIRE, CMD_QUESTIONNAIRE, "Questionnaires", answer_questionnaire_command},
    {CMD_VIEW_ANSWERS, CMD_VIEW_ANSWERS, "Questionnaire answers", view_answers_command},
    {CMD_STRIP_COLORS, CMD_STRIP_COLORS, "Editing a text file", edit_text_file_command},
    {CMD_DELETE_LOG, CMD_DELETE_LOG, "Deleting files", delete_files_command},
    {CMD_PURGE_USERS, CMD_PURGE_USERS, "Purging users", purge_users_command},
    {CMD_EDIT_TIME_STAMP, CMD_EDIT_TIME_STAMP, "Adding a dated entry", dated_entry_command},
    {CMD_VOTE, CMD_VOTE, "Voting", vote_command},
    {CMD_SHOW_VOTE_RESULTS, CMD_SHOW_VOTE_RESULTS, "Vote results", show_vote_results_command},
    {CMD_VOTE_CREATE, CMD_VOTE_CREATE, "Adding a vote question", create_vote_question_command},
    {CMD_VOTE_DEL_CHOICE, CMD_VOTE_DEL_CHOICE, "Deleting a vote choice", delete_vote_choice_command},
    {CMD_VOTE_SET_SACS, CMD_VOTE_SET_SACS, "Changing a vote question", modify_vote_question_command},
    {CMD_VOTE_SET_ADD_SACS, CMD_VOTE_SET_ADD_SACS, "Changing a vote question", modify_vote_question_command},
    {CMD_VOTE_SET_QUESTION, CMD_VOTE_SET_QUESTION, "Changing a vote question", modify_vote_question_command},
    {CMD_VOTE_SET_CHOICE, CMD_VOTE_SET_CHOICE, "Changing a vote choice", modify_vote_question_command},
    {CMD_VOTE_NOTICE, CMD_VOTE_NOTICE, "The unvoted-questions notice", check_unvoted_command},
    {CMD_VOTE_DELETE, CMD_VOTE_DELETE, "Deleting a vote question", delete_vote_question_command},
    {CMD_SET_VARIABLE, CMD_SET_VARIABLE, "Setting a variable", set_variable_command},
    {CMD_ASK_VARIABLE, CMD_ASK_VARIABLE, "Asking for a variable", ask_variable_command},
    {CMD_INPUT_VARIABLE, CMD_INPUT_VARIABLE, "Typing a variable", input_variable_command},
    {CMD_USER_SETTING, CMD_USER_SETTING_LAST, "Changing a setting", change_setting_command},
    {CMD_PACK_USERS, CMD_PACK_USERS, "Packing the user file", pack_users_command},
    {CMD_SELECT_FILE_AREA, CMD_SELECT_FILE_AREA, "Choosing a file area", select_area_command},
    {CMD_LIST_FILESPEC, CMD_LIST_FILESPEC, "Listing files", list_files_command},
    {CMD_NEW_FILES, CMD_NEW_FILES, "New files", list_files_command},
    {CMD_LIST_FILES, CMD_LIST_FILES, "Listing files", list_area_command},
    {CMD_NEW_FILES_ALL, CMD_NEW_FILES_ALL, "New files", list_files_command},
    {CMD_UPLOAD, CMD_UPLOAD, "Uploading files", upload_files_command},
    {CMD_DOWNLOAD, CMD_DOWNLOAD, "Downloading files", download_command},
    {CMD_SEARCH_FILES, CMD_SEARCH_FILES, "Searching the file lists", search_files_command},
    {CMD_ADD_FILES, CMD_ADD_FILES, "Adding files", add_files_command},
    {CMD_DELETE_FILES, CMD_DELETE_FILES, "Deleting files", delete_entries_command},
    {CMD_DELETE_OWN_FILES, CMD_DELETE_OWN_FILES, "Deleting own uploads", delete_own_files_command},
    {CMD_SORT_FILES, CMD_SORT_FILES, "Sorting the file lists", sort_files_command},
    {CMD_EDIT_FILE_AREA, CMD_EDIT_FILE_AREA, "The file area editor", edit_file_area_command},
    {CMD_DELETE_FILE_AREA, CMD_DELETE_FILE_AREA, "Deleting a file area", delete_area_command},
    {CMD_EDIT_FILE_ENTRY, CMD_EDIT_FILE_ENTRY, "Editing file entries", edit_file_entry_command},
    {CMD_REBUILD_FILE_LIST, CMD_REBUILD_FILE_LIST, "Rebuilding a file list", rebuild_list_command},
    {CMD_MOVE_FILES, CMD_MOVE_FILES, "Moving files", move_files_command},
    {CMD_TAG_FILES, CMD_TAG_FILES, "Tagging files", tag_files_command},
    {CMD_LIST_QUEUE, CMD_LIST_QUEUE, "The download queue", list_queue_command},
    {CMD_EDIT_QUEUE, CMD_EDIT_QUEUE, "Editing the download queue", edit_queue_command},
    {CMD_DISK_DESCRIBE, CMD_DISK_DESCRIBE, "Generated file lists", generate_lists_command},
    {CMD_CLEAR_QUEUE, CMD_CLEAR_QUEUE, "Clearing the download queue", clear_queue_command},
    {CMD_VALIDATE_AREA, CMD_VALIDATE_AREA, "Validating files", validate_files_command},
    {CMD_VALIDATE_ALL, CMD_VALIDATE_ALL, "Validating files", validate_files_command},
    {CMD_DOWNLOAD_NAMED, CMD_DOWNLOAD_NAMED, "Downloading files", download_named_command},
    {CMD_DOWNLOAD_FILES, CMD_DOWNLOAD_FILES, "Downloading files", download_path_command},
    {CMD_RESYNC_FILES, CMD_RESYNC_FILES, "Refreshing the file lists", resync_files_command},
    {CMD_SELECT_FILE_GROUP, CMD_SELECT_FILE_GROUP, "Choosing a file group", select_group_command},
    {CMD_ARCHIVER_EDITOR, CMD_ARCHIVER_EDITOR, "The archiver editor", archiver_editor_command},
    {CMD_LIST_ARCHIVE, CMD_LIST_ARCHIVE, "Viewing archives", view_archives_command},
    {CMD_CONVERT_ARCHIVES, CMD_CONVERT_ARCHIVES, "Converting archives", convert_archive_command},
    {CMD_MERGE_ARCHIVES, CMD_MERGE_ARCHIVES, "Merging archives", merge_archives_command},
    {CMD_PROCESS_ARCHIVES, CMD_PROCESS_ARCHIVES, "Browsing an archive", browse_archive_command},
    {CMD_TEST_ARCHIVES, CMD_TEST_ARCHIVES, "Testing archives", test_all_archives_command},
    {CMD_TEST_AREA_ARCHIVES, CMD_TEST_AREA_ARCHIVES, "Testing archives", test_area_archives_command},
    {CMD_DOOR_STATS, CMD_DOOR_STATS, "Door statistics", door_stats_command},
    {CMD_RUN_PROGRAM, CMD_RUN_PROGRAM, "Doors", run_door_command},
    {CMD_DELETE_DOOR_STAT, CMD_DELETE_DOOR_STAT, "Door statistics", delete_door_stat_command},
    {CMD_QUIT_AFTER_CALL, CMD_QUIT_AFTER_CALL, "Quitting after the call", quit_after_call_command},
    {CMD_BBS_LIST, CMD_BBS_LIST, "The BBS list", list_bbslist_command},
    {CMD_BBS_BROWSE, CMD_BBS_BROWSE, "Browsing the BBS list", browse_bbslist_command},
    {CMD_BBS_ADD, CMD_BBS_ADD, "Adding to the BBS list", add_bbslist_command},
    {CMD_WHOS_ON, CMD_WHOS_ON, "Who is on", node_feature<list_nodes>},
    {CMD_SEND_NODE_MSG, CMD_SEND_NODE_MSG, "Node messages", node_feature<send_node_text>},
    {CMD_CREATE_ROOM, CMD_CREATE_ROOM, "Creating a chat room", node_feature<create_room>},
    {CMD_LIST_ROOMS, CMD_LIST_ROOMS, "The chat rooms", node_feature<list_rooms>},
    {CMD_JOIN_ROOM, CMD_JOIN_ROOM, "Joining a chat room", node_feature<join_room>},
    {CMD_DO_NOT_DISTURB, CMD_DO_NOT_DISTURB, "Do not disturb", do_not_disturb_command},
    {CMD_NODE_LOGON_EVENT, CMD_NODE_LOGON_EVENT, "A node's logon event", node_feature<send_logon_event_sacs>},
    {CMD_NODE_HANGUP, CMD_NODE_HANGUP, "Hanging up a node", node_feature<send_hangup_text>},
    {CMD_NODE_TAKE_DOWN, CMD_NODE_TAKE_DOWN, "Taking a node down", node_feature<send_take_down>},
    {CMD_DOS_SHELL, CMD_DOS_SHELL, "The DOS shell", sysop_shell_command},
};

// The count has to be worked out here, below the table: the header declares MENU_COMMANDS without
// a bound, so sizeof on it does not compile in files that see only that declaration. Dividing the
// size of the array by the size of one row keeps the count right when rows are added or removed;
// for example, three rows of 24 bytes give 72 / 24 = 3. A const at namespace scope is private to
// its source file by default, and the extern declarations in menu_commands.h are what let
// wiring.cpp link to both the count and the table, so that include must stay.
const size_t MENU_COMMAND_COUNT = sizeof MENU_COMMANDS / sizeof MENU_COMMANDS[0];
