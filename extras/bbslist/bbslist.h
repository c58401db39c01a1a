// The BBS list: the record of "bbslist" (system directory; 78-byte records,
// no header, in the order added; descriptions in "bbslist.txt" by offset),
// the phone-number form, and the list commands.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are little-endian");

#pragma pack(push, 1)

// BBSENTRY, 78 bytes.
//  0 name char[42]   42 phone char[11] (ten digits)   53 software char[11]
// 64 baud char[10]   74 desc_offset i32 (-1 none; 0 is a valid offset)
struct BBSENTRY {
    char name[42];
    char phone[11];
    char software[11];
    char baud[10];
    int32_t desc_offset;
};

#pragma pack(pop)

static_assert(sizeof(BBSENTRY) == 78);
static_assert(offsetof(BBSENTRY, name) == 0);
static_assert(offsetof(BBSENTRY, phone) == 42);
static_assert(offsetof(BBSENTRY, software) == 53);
static_assert(offsetof(BBSENTRY, baud) == 64);
static_assert(offsetof(BBSENTRY, desc_offset) == 74);

// The record size of "bbslist", 78.
int16_t get_bbslist_rec_size();

// Writes "(AAA)PPP-NNNN" from ten phone digits into out (at least 14
// bytes). Digits that are missing (a shorter text) are left out; the form
// never reads past the text's end.
void format_phone(char* out, const char* digits);

// Shows an entry through the prompt spec (":241" or a named prompt) with
// the name, the phone form, the software, the speed and the description.
int show_bbslist_entry(const BBSENTRY& entry, const char* spec);
// Asks the caller for a new entry (e zeroed). 0 when it may be added.
int input_bbslist_entry(BBSENTRY& e);

// Menu commands 600 (list; data: a prompt spec, "/NA" lists without a
// search), 601 (browse and edit) and 602 (add).
struct MENUCMD;
int list_bbslist_command(MENUCMD* command);
int browse_bbslist_command(MENUCMD* command);
int add_bbslist_command(MENUCMD* command);
