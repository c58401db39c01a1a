// Writing a message to a file: the sysop's key of the reader. The file is
// named by a bare name and made new in the system directory; no typed path
// leads anywhere else.
#pragma once

#include "store/msgbase/msgbase.h"

// Offered to a co-sysop on a local call, or to the sysop.
bool may_export_messages();

// Asks for the file name and writes the header (as the caller would see
// it, without escape sequences) and the text without kludge and SEEN-BY
// lines and colour codes, wrapped at 79 columns.
void export_message(const MSGHDR* header, const MSGAREAHOLD* files);

// True for a bare name of letters, digits and "._-", not starting with a
// dot.
bool is_bare_file_name(const char* name);
