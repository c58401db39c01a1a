// Attachments as a caller meets them: collecting the files of a message
// being composed, and listing the files of a stored one.
#pragma once

#include <cstdint>

#include "layouts/msgbase.h"
#include "platform/host/dos_find.h"

// Collects files into this node's composing directory of the area: at the
// local console from file patterns typed at prompt 310 (each with its
// own directory and wildcards; only plain files are copied); a remote
// caller's upload waits for the file transfers. FileAttached is set when
// files came, and the empty directory is removed when none did.
void attach_files(MSGHDR* header, int16_t area);

// Prompt 306, then prompt 307 (name, size, time stamp) per file of the
// message's directory; the caller may stop the listing.
void list_attachments(const MSGHDR* header, int16_t area);
void show_attachment_line(const DOSFIND* found);
