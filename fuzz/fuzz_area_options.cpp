// The option text of the message area editor's menu command ("/A=", "/D=",
// "/E=" and its list of closed fields) and of the bulletin command, as a
// menu file holds it: no text may mark a field outside 1..41, and the
// highest bulletin number stays within its designed range.
#include <cstdlib>
#include <string>

#include "messages/areaedit/area_editor.h"
#include "session/bulletins/bulletins.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string options = text.substr(0, text.find('\0'));
    AREAEDITOPTIONS o = parse_area_options(options.c_str());
    bool closed[AREA_FIELD_COUNT + 1];
    bool view_only = false;
    parse_closed_fields(o.closed, closed, &view_only);
    if (closed[0]) std::abort();
    if (view_only && o.closed == nullptr) std::abort();
    int highest = highest_bulletin(true, options.size() % 12);
    if (highest < 0 || highest > 9999) std::abort();
    return 0;
}
