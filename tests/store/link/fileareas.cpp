// vl_store_fileareas alone: base names and file specifications.
#include <cstdio>
#include <cstring>

#include "store/fileareas/file_areas.h"
#include "store/fileareas/file_lists.h"

int main()
{
    // A drive's colon ends the directory part just as a backslash does. Size class 0 needs only to
    // be a valid, non-negative answer.
    if (std::strcmp(get_base_name("C:\\BBS\\FILES\\VELNOR.ZIP"), "VELNOR.ZIP") != 0 ||
        std::strcmp(get_base_name("A:README.TXT"), "README.TXT") != 0 || get_size_class(0) < 0) {
        std::fprintf(stderr, "get_base_name or get_size_class is wrong\n");
        return 1;
    }
    return 0;
}
