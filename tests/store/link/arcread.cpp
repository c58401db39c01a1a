// vl_store_arcread alone: the stored-name test of the archive readers.
#include <cstdio>
#include <cstring>

#include "store/arcread/arc_readers.h"

int main()
{
    const char* outside = "..\\AUTOEXEC.BAT";
    const char* inside = "DOCS\\README.TXT";
    if (!archive_name_unsafe(outside, std::strlen(outside)) || archive_name_unsafe(inside, std::strlen(inside))) {
        std::fprintf(stderr, "archive_name_unsafe is wrong\n");
        return 1;
    }
    return 0;
}
