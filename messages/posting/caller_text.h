// What a caller's text may hold once it is posted: no byte that could act
// on another caller's screen or on the mail tossers.
#pragma once

#include <string>

// Removes control bytes (all below 32 but LF, and ESC, the display-code
// lead-in FS and DEL) and CRs, keeping colour codes (10h and their
// attribute byte) whole, and sets a blank before a line that would read as
// "SEEN-BY", "PATH:" or "AREA:" (after its leading colour codes), so that
// nothing the caller wrote is taken for a control line; nothing else of the
// text is lost.
void clean_caller_text(std::string& text);
