// The BBS list's records ("bbslist", 78 bytes each) and the descriptions
// they point into ("bbslist.txt"), as a listing shows them: whatever the
// fields and offsets hold, every entry is shown within its record and the
// description file. The input's first two bytes (little-endian) give the
// length of the records file, the rest is the description file.
#include <cstdio>
#include <cstring>
#include <string>

#include "extras/bbslist/bbslist.h"
#include "fuzz/fuzz_board.h"
#include "session/prompts/prompt_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FUZZBOARD board;
    if (!board.put_pair("bbslist", "bbslist.txt", data, size)) return 0;
    board.state().session.logged_off = 1;
    size_t cut = static_cast<size_t>(data[0] | (data[1] << 8));
    if (cut > size - 2) cut = size - 2;
    const uint8_t* records = data + 2;
    for (size_t at = 0; at + sizeof(BBSENTRY) <= cut; at += sizeof(BBSENTRY)) {
        BBSENTRY e;
        std::memcpy(&e, records + at, sizeof e);
        char phone[16];
        // The phone field unterminated: the form must stop at its end.
        e.phone[sizeof e.phone - 1] = '\0';
        format_phone(phone, e.phone);
        if (std::strlen(phone) >= sizeof phone) std::abort();
        std::memcpy(&e, records + at, sizeof e);
        show_bbslist_entry(e, ":241");
        if (e.desc_offset >= 0) {
            char* desc = new_prompt_file_ref(static_cast<uint32_t>(e.desc_offset), "C:\\bbslist.txt");
            if (desc != nullptr) free_prompt_argument(desc);
        }
    }
    return 0;
}
