/*
 * Passes chat and paging calls on to an installed handler table; an empty slot makes the call do
 * nothing.
 */
#include "extras/chat/chat.h"

namespace {

CHATCMDS g_cmds = {};

}  // namespace

void install_chat_cmds(const CHATCMDS* cmds) { g_cmds = cmds != nullptr ? *cmds : CHATCMDS{}; }

void run_sysop_chat(int16_t line_chat)
{
    if (g_cmds.run_sysop_chat) g_cmds.run_sysop_chat(line_chat);
}

void page_sysop(const char* data)
{
    if (g_cmds.page_sysop) g_cmds.page_sysop(data);
}
