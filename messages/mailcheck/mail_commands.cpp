/*
 * Adapters between the menu dispatcher and the mail functions: each passes the command's data on
 * and reports FEATURE_DONE whatever the outcome was.
 */
#include "messages/mailcheck/mail_commands.h"

#include "messages/mailcheck/mail_check.h"
#include "messages/reader/msg_reader.h"

int read_messages_command(MENUCMD* command)
{
    read_messages(command->data, nullptr);
    return FEATURE_DONE;
}

int check_mail_command(MENUCMD* command)
{
    check_personal_mail(command->data);
    return FEATURE_DONE;
}

int combined_scan_command(MENUCMD* command)
{
    edit_combined_scan(command->data);
    return FEATURE_DONE;
}
