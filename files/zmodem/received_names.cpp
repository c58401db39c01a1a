#include <cctype>
#include <cstring>

#include "files/zmodem/zmodem.h"

namespace {

// Besides letters and digits, the characters a DOS file name may hold.
constexpr char NAME_PUNCTUATION[] = "!#$%&'()-@^_`{}~.";
constexpr size_t NAME_MAX_LENGTH = 12;

bool is_name_char(unsigned char c) { return std::isalnum(c) || (c != '\0' && std::strchr(NAME_PUNCTUATION, c)); }

}  // namespace

int make_safe_received_name(const char* offered, char out[13])
{
    out[0] = '\0';
    size_t n = strnlen(offered, NAME_MAX_LENGTH + 1);
    if (n == 0 || n > NAME_MAX_LENGTH) return -1;
    if (offered[0] == '.' || offered[0] == '-') return -1;
    if (std::strstr(offered, "..") != nullptr) return -1;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(offered[i]);
        // isalnum under the C locale: ASCII only, so no byte above 0x7F.
        if (c >= 0x80 || !is_name_char(c)) return -1;
    }
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(offered[i])));
    out[n] = '\0';
    return 0;
}
