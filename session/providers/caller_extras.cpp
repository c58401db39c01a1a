#include "session/providers/caller_extras.h"

#include <cstring>

#include "session/paths/not_available.h"

namespace {

int16_t not_available() { return 0; }
int16_t no_age(const char*) { return 0; }
void digits_as_they_are(char* dest, const char* digits)
{
    // Thirteen characters and the NUL fill exactly the 14 bytes the destination must have; longer
    // input is cut.
    std::strncpy(dest, digits, 13);
    dest[13] = '\0';
}
void no_quote(const char*, char* dest) { dest[0] = '\0'; }
int16_t no_setting(const char*, uint16_t)
{
    report_not_available("Changing this setting");
    return 0;
}
int16_t no_msgtmp(FILE*, int16_t) { return -1; }
void no_votes(const char*) {}
void no_pack(int16_t) { note_not_available("Packing the personal text stores"); }
void no_chat(int16_t) { report_not_available("Sysop chat"); }
int no_page_window() { return 0; }
int no_chat_key(int16_t)
{
    report_not_available("Sysop chat");
    return 1;
}

int no_stored_text(int32_t, const char*)
{
    report_not_available("Editing stored texts");
    return 0;
}

std::string no_signature(int) { return std::string(); }

const CALLEREXTRAS NOT_BUILT = {
    .is_sysop_available = not_available,
    .calc_age = no_age,
    .format_phone = digits_as_they_are,
    .get_quote_line = no_quote,
    .change_user_setting = no_setting,
    .append_msgtmp = no_msgtmp,
    .remove_user_votes = no_votes,
    .pack_text_store = no_pack,
    .run_sysop_chat = no_chat,
    .close_page_window = no_page_window,
    .sysop_chat_key = no_chat_key,
    .edit_stored_text = no_stored_text,
    .caller_signature = no_signature,
};

CALLEREXTRAS installed = NOT_BUILT;

}  // namespace

const CALLEREXTRAS CALLEREXTRAS_NOT_BUILT = NOT_BUILT;

const CALLEREXTRAS& caller_extras() { return installed; }
// Copies the table whole, so members left unset become null pointers. A partial table should start
// as a copy of CALLEREXTRAS_NOT_BUILT.
void install_caller_extras(const CALLEREXTRAS& table) { installed = table; }
