/*
 * Forwards the voting commands to functions held in one table. The table starts empty and is
 * filled by the install call, so a command called before that does nothing. Arguments pass through
 * unchanged.
 */
#include "extras/voting/voting.h"

namespace {

VOTECMDS g_cmds = {};

}  // namespace

// Replaces the whole table by copy; null empties it again.
void install_vote_cmds(const VOTECMDS* cmds) { g_cmds = cmds != nullptr ? *cmds : VOTECMDS{}; }

void vote_on_question(const char* data)
{
    if (g_cmds.vote_on_question) g_cmds.vote_on_question(data);
}
void show_vote_results(const char* data)
{
    if (g_cmds.show_vote_results) g_cmds.show_vote_results(data);
}
void create_vote_question(const char* data)
{
    if (g_cmds.create_vote_question) g_cmds.create_vote_question(data);
}
void delete_vote_choice(const char* data)
{
    if (g_cmds.delete_vote_choice) g_cmds.delete_vote_choice(data);
}
void modify_vote_question(const char* data, int16_t what)
{
    if (g_cmds.modify_vote_question) g_cmds.modify_vote_question(data, what);
}
// With no function installed the answer is 0.
int16_t check_unvoted_questions() { return g_cmds.check_unvoted_questions ? g_cmds.check_unvoted_questions() : 0; }
void delete_vote_question()
{
    if (g_cmds.delete_vote_question) g_cmds.delete_vote_question();
}
