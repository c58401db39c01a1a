// Posting a message: the header dialogue with the caller (or the fields an
// option text gives), the caller's editor on msgtmp of the temporary
// directory, and the text and header appended to the area with its
// kludges, origin, reply link, copies, export-list entry and the caller's
// counters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "layouts/msgbase.h"
#include "session/menufiles/menu_files.h"

// Results of the posting entry points.
inline constexpr int POST_DONE = 0;
inline constexpr int POST_EMPTY_FIELD = 1;  // a header field left empty, or a refused netmail address
inline constexpr int POST_REFUSED = -1;     // refused, aborted or failed
inline constexpr int POST_NO_TEXT = -2;     // the text was missing after editing

// Modes of post_message.
inline constexpr int POST_MODE_NEW = -1;     // a caller's new message, fields from the options
inline constexpr int POST_MODE_SYSTEM = -2;  // the board's message: the text is in msgtmp already
inline constexpr int POST_MODE_FILE = -3;    // the text of a prepared file ("/P" in the options)

// A new message as the option text says: "/A<n>" area (else the current
// one), "/S\"subject\"", "/T\"name\"", "/C" no change question, "/N" no
// announcement of the recipient, "/F" the editor cannot be aborted, and
// "/P<path>" (mode -1 only) the text of a file of the screens directory.
int post_message(const char* options, int mode);

// The reader's reply key: a reply in area to the answered message, whose
// text (up to its NUL, kludges included) is offered for quoting. A header
// whose number is 0 is answered without a reply link (a reply in another
// area).
int post_reply(int16_t area, const MSGHDR& answered, const char* text, size_t len);

// The subject question (prompt "msg title") into the header.
void ask_subject(MSGHDR* header);

// Menu command 100 (the data is the option text) and 107 (the export list
// made afresh from the message base).
int post_message_command(MENUCMD* command);
int rebuild_echoinfo_command(MENUCMD* command);
