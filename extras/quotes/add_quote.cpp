// Menu command 19: a caller adds a line to a quote file.
#include <cstdio>

#include "extras/quotes/quotes.h"
#include "layouts/prompt_numbers.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/terminal/terminal.h"
#include "session/dispatch/dispatch.h"
#include "session/prompts/prompt_output.h"
#include "session/users/user_input.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"

int add_quote_command(MENUCMD* command)
{
    char txt[DOS_PATH_SIZE];
    char qix[DOS_PATH_SIZE];
    FILE* f = quote_paths(command->data, txt, qix) ? shared_open(txt, "at") : nullptr;
    if (f == nullptr) {
        out_printf("Unable to open quotes file\n");
        log_file_error(command->data, 2);
        return FEATURE_DONE;
    }
    set_activity(ACT_QUOTE_ADD);
    print_input_prompt(PROMPT_ENTER_QUOTE);
    char line[QUOTE_LINE_SIZE] = {};
    input_line(line, QUOTE_LINE_SIZE - 1);
    // Quotes are shown as text, but a control byte in the file would still
    // split or garble its line for every later caller: such a line is not
    // stored, and neither is an empty answer (a blank quote).
    if (line[0] != '\0' && is_clean_text(line)) fprintf(f, "%s\n", line);
    if (fclose(f) != 0) log_file_error(txt, 5);
    return FEATURE_DONE;
}
