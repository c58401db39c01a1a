/*
 * Decides whether a file command covers all groups: "/AG" in any case wins without a question,
 * upper-case "/GA" alone leads to the yes/no prompt, and null options or neither switch give 0.
 */
#include "files/listcmds/file_list_cmds.h"

#include <strings.h>

#include <cstring>

#include "layouts/prompt_numbers.h"
#include "session/prompts/prompt_input.h"

namespace {

constexpr uint16_t YESNO_ENTER_IS_YES = 1;

bool contains_any_case(const char* text, const char* word)
{
    size_t n = strlen(word);
    for (const char* p = text; *p != '\0'; ++p) {
        if (strncasecmp(p, word, n) == 0) return true;
    }
    return false;
}

}  // namespace

int16_t ask_all_groups(const char* options)
{
    if (options == nullptr) return 0;
    if (contains_any_case(options, "/AG")) return 1;
    if (strstr(options, "/GA") == nullptr) return 0;
    return prompt_yes_no(PROMPT_SEARCH_ALL_GROUPS, YESNO_ENTER_IS_YES) == 1 ? 1 : 0;
}
