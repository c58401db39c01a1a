// The node's reader of compiled menus: the input is split into menus.idx
// and menus.dta (the first two bytes give the index's length), the index
// is read and checked, and every menu it names is loaded.
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_board.h"
#include "session/menufiles/menu_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FUZZBOARD board;
    if (!board.put_pair("menus.idx", "menus.dta", data, size)) return 0;
    MENUIDX* entries = nullptr;
    long count = 0;
    if (read_menu_index(&entries, &count) == MENU_OK) {
        for (long i = 0; i < count; ++i) {
            char name[MENU_NAME_SIZE + 1] = {};
            std::memcpy(name, entries[i].name, MENU_NAME_SIZE);
            check_menu_run(&entries[i]);
            MENUCMD* list = nullptr;
            MENUIDX found;
            load_menu(&list, name, &found);
            free_menu_commands(list);
        }
    }
    std::free(entries);
    return 0;
}
