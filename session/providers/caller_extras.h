// What the session engine and the message system ask of the caller extras
// (chat, settings, quotes, texts, voting). The extras install their table
// once at start-up; members still to be built keep CALLEREXTRAS_NOT_BUILT's:
// what a caller asks for says it is not available yet (one line to the
// caller, one to the caller log), what runs on its own does nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Modes of append_msgtmp.
inline constexpr int16_t MSGTMP_KEEP = 0;         // msgtmp stays
inline constexpr int16_t MSGTMP_DELETE = 1;       // deleted afterwards, copied or not
inline constexpr int16_t MSGTMP_DELETE_POST = 2;  // as 1 (posting)
inline constexpr int16_t MSGTMP_DELETE_NUL = 3;   // as 1, and a NUL after a good copy

struct CALLEREXTRAS {
    // 1 when the sysop can be paged now. Not built: 0.
    int16_t (*is_sysop_available)();
    // Whole years from a MMDDYYYY birthday to today; 0 for a text that is
    // not eight digits. Not built: 0.
    int16_t (*calc_age)(const char* birthday);
    // Ten phone digits as "(AAA)PPP-NNNN" into dest (14 bytes). Not built:
    // the digits as they are.
    void (*format_phone)(char* dest, const char* digits);
    // The next (or with "*" a random) line of a quotes file into dest (81
    // bytes); empty when there is none. Not built: empty.
    void (*get_quote_line)(const char* spec, char* dest);
    // Asks for one setting (0..79) of the record the spec names. Not built:
    // not available, 0.
    int16_t (*change_user_setting)(const char* spec, uint16_t setting);
    // Appends msgtmp of the temporary directory to the stream (mode 1..3
    // delete it afterwards); -1 when nothing was copied. Not built: -1.
    int16_t (*append_msgtmp)(FILE* destination, int16_t mode);
    // Removes the user's votes from every question. Not built: nothing.
    void (*remove_user_votes)(const char* name);
    // Packs personal text store 1..4 (maintenance). Not built: nothing
    // packed, one caller-log line.
    void (*pack_text_store)(int16_t kind);
    // Chat between the sysop at the console and the caller (0: split screen
    // when the terminal allows it). Not built: not available.
    void (*run_sysop_chat)(int16_t line_chat);
    // Closes the sysop page window; 1 when it was open. Not built: 0.
    int (*close_page_window)();
    // The sysop's chat key at the console (1: the line chat): starts a chat
    // with the activity saved, or ends the one that runs; 0 when the key is
    // not the chat's (a teleconference room has it), else 1, and the key
    // handler then ends its wait. Not built: not available, 1.
    int (*sysop_chat_key)(int16_t line_chat);
    // msgtmp gets the text at offset of a store file (DOS path; a negative
    // offset starts a new text), then the caller edits it. 1 when a text was
    // saved. Not built: not available, 0.
    int (*edit_stored_text)(int32_t offset, const char* store_path);
    // The current caller's stored signature (real_name: the real-name one)
    // as text lines ended by line feeds; empty without one. Not built:
    // empty.
    std::string (*caller_signature)(int real_name);
};

// The members by name, in order (the list of what is not built yet).
inline constexpr const char* CALLEREXTRAS_MEMBERS[] = {
    "is_sysop_available", "calc_age",          "format_phone",    "get_quote_line", "change_user_setting",
    "append_msgtmp",      "remove_user_votes", "pack_text_store", "run_sysop_chat", "close_page_window",
    "sysop_chat_key",     "edit_stored_text",  "caller_signature"};
static_assert(sizeof(CALLEREXTRAS) ==
              sizeof CALLEREXTRAS_MEMBERS / sizeof CALLEREXTRAS_MEMBERS[0] * sizeof(void (*)()));

extern const CALLEREXTRAS CALLEREXTRAS_NOT_BUILT;

const CALLEREXTRAS& caller_extras();
// Replaces the whole table.
void install_caller_extras(const CALLEREXTRAS& table);
