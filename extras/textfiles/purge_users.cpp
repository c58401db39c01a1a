// Menu command 162: users not on for longer than a number of days are
// marked deleted (no-kill users excepted) and their votes removed.
#include <cstdio>

#include "extras/textfiles/text_files.h"
#include "layouts/prompt_numbers.h"
#include "layouts/userrec.h"
#include "platform/host/host_clock.h"
#include "platform/terminal/terminal.h"
#include "session/dispatch/dispatch.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/caller_extras.h"
#include "session/users/users.h"
#include "store/logs/logs.h"
#include "store/records/record_file.h"

namespace {

constexpr long SECONDS_PER_DAY = 86400;

}  // namespace

int purge_users_command(MENUCMD* command)
{
    print_input_prompt(PROMPT_DELETE_OLD);
    unsigned long days = 0;
    // The prompt is shown even when the menu data holds the number; the caller is asked only if
    // the data does not parse.
    if (sscanf(command->data, "%lu", &days) != 1 && input_scanf("%lu", &days) != 1) return FEATURE_DONE;
    // Zero ends the command, so an empty period never purges anyone.
    if (days == 0) return FEATURE_DONE;
    // One day is added: 30 days gives 31 * 86400 = 2678400 seconds. The arithmetic is signed, so a
    // last_on later than now gives a negative age and the user stays.
    long long limit = (static_cast<long long>(days) + 1) * SECONDS_PER_DAY;
    long long now = host_now();
    RECFILE uf{};
    if (open_user_file(&uf, "r+b") != 0) {
        log_error("Unable to open the user file to purge old users");
        print_prompt(PROMPT_READ_ERROR);
        return FEATURE_DONE;
    }
    unsigned count = 0;
    long records = recfile_count(&uf);
    for (long i = 0; i < records; ++i) {
        USERREC u;
        // An unreadable record ends the scan; users marked before it stay marked and counted.
        if (recfile_read(&uf, i, &u) != 0) break;
        if (now - static_cast<long long>(u.last_on) <= limit || (u.flags & USERF_NO_KILL)) continue;
        // Only the flag changes; the record keeps its place, so the indexes of the others hold.
        u.flags |= USERF_DELETED;
        if (recfile_write(&uf, i, &u) != 0) {
            log_error("Unable to mark user record %ld deleted", i);
            // The votes are left alone and the user is not counted when the mark could not be
            // written.
            continue;
        }
        char alias[sizeof u.alias + 1] = {};
        // The precision stops at the field's size, as an alias may fill it without a NUL.
        snprintf(alias, sizeof alias, "%.*s", static_cast<int>(sizeof u.alias), u.alias);
        caller_extras().remove_user_votes(alias);
        ++count;
    }
    close_user_file(&uf);
    print_prompt_fmt(PROMPT_NUM_USERS_DELETED, "%u", count);
    return FEATURE_DONE;
}
