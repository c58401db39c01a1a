// What the pieces of the chat share: the abbreviation list, the texts an
// abbreviation types back, the colours and the chat's key limits.
#pragma once

#include <cstddef>
#include <cstdint>

// One pair of chatabv.ctl: the abbreviation (with its marker: '`' only the
// sysop's typing, '~' only the caller's) and what it stands for.
constexpr int CHAT_ABBREV_SIZE = 41;
constexpr int CHAT_REPLACEMENT_SIZE = 201;
struct CHATABBREV {
    char abbrev[CHAT_ABBREV_SIZE];
    char replacement[CHAT_REPLACEMENT_SIZE];
    CHATABBREV* next;
};

// The pairs of chatabv.ctl in file order; null when there are none.
CHATABBREV* load_chat_abbrevs();
void free_chat_abbrevs(CHATABBREV* list);

// A replacement being typed back as if its side had typed it: backspaces
// over the word, the replacement, then the key that ended the word.
struct PENDINGTEXT {
    char* text;  // heap; null when nothing is pending
    size_t next;
    // Expansions in a row without a key typed in between; bounds a chain of
    // abbreviations that expand into one another.
    int chained;
};

bool pending_active(const PENDINGTEXT& p);
// The next character; the text is freed as its last character is taken.
// -1 when nothing is pending.
int take_pending(PENDINGTEXT& p);
void drop_pending(PENDINGTEXT& p);
// A pending text of count blanks (the split screen's Tab). 0 when memory
// is short.
int pend_blanks(PENDINGTEXT& p, int count);

// Replaces the word (length characters) by its abbreviation's text or a
// built-in ("/B" board, "/C" connection, "/D" date, "/S" sysop, "/T" time,
// "/U" caller, "/V" version): the pending text becomes length backspaces,
// the replacement and the terminator. 1 when replaced, 0 when not (no match,
// memory short, or too many expansions in a row).
int expand_chat_abbrev(const char* word, int length, PENDINGTEXT& pending, const CHATABBREV* list, int terminator,
                       int sysop);

// The chat loops, each until the activity is no longer ACT_CHAT.
void chat_line_mode(const CHATABBREV* list);
void chat_split_screen(const CHATABBREV* list);

// Keys of the chat.
constexpr int CHAT_KEY_BACKSPACE = 8;
constexpr int CHAT_KEY_TAB = 9;
constexpr int CHAT_KEY_ENTER = 13;
constexpr int CHAT_KEY_CTRL_V = 22;
constexpr int CHAT_KEY_ESC = 27;
constexpr int CHAT_KEY_DEL = 127;

// 1 when the call has ended or the chat's activity has gone.
bool chat_over();
// Gives the seconds the chat has taken since the last time back to the
// caller. The loops call it before they wait for a key, so a call that
// ends while they wait (the caller hangs up) is charged at most the wait.
void give_back_chat_time_so_far();
