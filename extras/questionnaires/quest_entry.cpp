/*
 * Keeps a copy of the installed command table and forwards both questionnaire calls to it; a null
 * entry makes its call do nothing.
 */
#include "extras/questionnaires/questionnaires.h"

namespace {

QUESTCMDS g_cmds = {};

}  // namespace

void install_quest_cmds(const QUESTCMDS* cmds) { g_cmds = cmds != nullptr ? *cmds : QUESTCMDS{}; }

void answer_questionnaire(const char* data)
{
    if (g_cmds.answer_questionnaire) g_cmds.answer_questionnaire(data);
}

void view_quest_answers(const char* data)
{
    if (g_cmds.view_quest_answers) g_cmds.view_quest_answers(data);
}
