// run_menu_command: a command's number looked up in the program's table of
// commands and its feature run.

#include "platform/context/run_records.h"
#include "session/dispatch/dispatch_internal.h"
#include "session/paths/not_available.h"

namespace {

// Keeps a borrowed pointer to one installed table of number ranges and runs the feature of the
// first row that holds a command's number. Rows are not copied, so they must outlive their use. A
// returned command number leaves the work to the caller's loop.
char shared_empty[1] = "";

const MENUCOMMAND* table = nullptr;
size_t table_size = 0;

bool is_help_command(uint16_t n) { return n == CMD_SHOW_HELP_ONCE || n == CMD_SHOW_HELP; }

}  // namespace

void install_menu_commands(const MENUCOMMAND* rows, size_t count)
{
    table = rows;
    table_size = rows ? count : 0;
}

const MENUCOMMAND* find_menu_command(uint16_t number)
{
    // Both ends of a range belong to it; where ranges overlap, the earlier row wins.
    for (size_t i = 0; i < table_size; i++)
        if (number >= table[i].first && number <= table[i].last) return &table[i];
    return nullptr;
}

const MENUCOMMAND* menu_command_table(size_t* count)
{
    *count = table_size;
    return table;
}

int run_menu_command(MENUCMD* c, int automatic)
{
    uint16_t n = c->command;
    if (n >= CMD_MULTINODE_FIRST && n <= CMD_MULTINODE_LAST && run_node_number() == 0) return DISPATCH_SINGLE_NODE;
    // Features can rely on data not being null.
    if (!c->data) c->data = shared_empty;
    const MENUCOMMAND* row = find_menu_command(n);
    if (!row) {
        // Loop-level numbers and numbers that stand for nothing.
        set_help_shown(0);
        return n;
    }
    if (row->feature == FEATURE_NOT_BUILT)
        report_not_available(row->name);
    else if (row->feature(c) == FEATURE_TO_LOOP)
        return n;
    // Help commands and automatic runs leave the help state as it is.
    if (!is_help_command(n) && !automatic) set_help_shown(0);
    return DISPATCH_DONE;
}
