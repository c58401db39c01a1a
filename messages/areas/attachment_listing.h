// Attachments as a caller meets them: collecting the files of a message
// being composed, and listing the files of a stored one.
#pragma once

#include <cstdint>

#include "layouts/msgbase.h"
#include "platform/host/dos_find.h"

// Collects files into this node's composing directory of the area: at the
// local console from file patterns typed at prompt 310 (each with its
// own directory and wildcards; only plain files are copied); a remote
// caller uploads them into it. FileAttached is set when files came, and
// the empty directory is removed when none did.
void attach_files(MSGHDR* header, int16_t area);

// Prompt 306, then prompt 307 (name, size, time stamp) per file of the
// message's directory; the caller may stop the listing.
void list_attachments(const MSGHDR* header, int16_t area);
void show_attachment_line(const DOSFIND* found);

// Sends every file of the message's directory to the caller, free; with
// mark set and a private message they are deleted once sent (the files
// were the caller's alone). 0 when nothing was offered.
int16_t download_attachments(const MSGHDR* header, int16_t area, int16_t mark);
