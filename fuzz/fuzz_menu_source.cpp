// menucomp's reader of menu sources, and the compiler behind it writing
// menus.idx and menus.dta into a scratch drive.
#include <string>

#include "fuzz/fuzz_board.h"
#include "session/menufiles/menu_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FUZZBOARD board;
    std::string text(reinterpret_cast<const char*>(data), size);
    MENUSOURCE* menus = nullptr;
    char error[200];
    if (parse_menu_source(text.c_str(), &menus, error, sizeof error) == 0)
        compile_menu_source(menus, error, sizeof error);
    free_menu_source(menus);
    return 0;
}
