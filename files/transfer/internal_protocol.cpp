/*
 * Recognises a built-in protocol by the "int:" prefix and letter of a record's upload command, and
 * derives the record's type in memory from the resulting number.
 */
#include "files/transfer/transfer.h"

#include <strings.h>

#include <cctype>
#include <cstring>

int16_t get_internal_protocol(const PROTOCOL* protocol)
{
    const char* cmd = protocol->upload_cmd;
    if (strnlen(cmd, sizeof protocol->upload_cmd) < 5) return 0;
    if (strncasecmp(cmd, "int:", 4) != 0) return 0;
    char letter = static_cast<char>(toupper(static_cast<unsigned char>(cmd[4])));
    if (letter == '\0') return 0;
    const char* at = strchr(INTERNAL_PROTOCOL_LETTERS, letter);
    if (at == nullptr) return 0;
    // For "int:z" the letter Z stands at offset 6, which gives 7.
    return static_cast<int16_t>(at - INTERNAL_PROTOCOL_LETTERS + 1);
}

int16_t set_internal_type(PROTOCOL* protocol)
{
    int16_t n = get_internal_protocol(protocol);
    if (n >= 1 && n <= 3)
        protocol->type = PROTO_PLAIN;
    else if (n == 4)
        protocol->type = PROTO_NAMED;
    else if (n >= 5)
        protocol->type = PROTO_BATCH;
    return n;
}
