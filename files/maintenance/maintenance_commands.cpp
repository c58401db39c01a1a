#include "files/maintenance/file_maintenance.h"
#include "layouts/command_numbers.h"
#include "session/dispatch/dispatch.h"
#include "session/menufiles/menu_files.h"

int add_files_command(MENUCMD* command)
{
    add_files(command->data);
    return FEATURE_DONE;
}

int delete_entries_command(MENUCMD* command)
{
    delete_file_entries(command->data);
    return FEATURE_DONE;
}

int delete_own_files_command(MENUCMD* command)
{
    delete_own_uploads(command->data);
    return FEATURE_DONE;
}

int rebuild_list_command(MENUCMD* command)
{
    rebuild_file_list(command->data);
    return FEATURE_DONE;
}

int move_files_command(MENUCMD* command)
{
    move_files(command->data);
    return FEATURE_DONE;
}

int generate_lists_command(MENUCMD* command)
{
    generate_file_lists(command->data);
    return FEATURE_DONE;
}

int validate_files_command(MENUCMD* command)
{
    validate_files(command->command == CMD_VALIDATE_ALL ? 1 : 0);
    return FEATURE_DONE;
}
