/*
 * Strips blanks, but not tabs, from both ends of a text within its own buffer; null is accepted.
 */
#include "extras/settings/user_settings.h"

#include <cstring>

int16_t trim_blanks(char* text)
{
    if (text == nullptr) return 0;
    size_t len = strlen(text);
    while (len > 0 && text[len - 1] == ' ') --len;
    text[len] = '\0';
    size_t lead = 0;
    while (text[lead] == ' ') ++lead;
    // The extra byte moves the terminator along.
    if (lead > 0) memmove(text, text + lead, len - lead + 1);
    return 0;
}
