// menucomp: compiles readable menu sources into menus.idx and menus.dta.
//
//   menucomp <output directory> <source.txt> ...
//
// The output directory (a host path) gets a fresh pair of menu files; any
// earlier pair there is replaced only once every source compiled.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "session/menufiles/menu_source.h"
#include "store/records/runstate.h"

namespace {

bool read_source(const char* path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text->assign(std::istreambuf_iterator<char>(in), {});
    if (!text->empty() && text->back() != '\n') text->push_back('\n');
    return true;
}

// Compiles into a scratch directory beside the output, then moves the pair.
// The scratch directory becomes drive C: by its absolute path (a drive root
// is never relative), whatever VLNR_ROOT and the VLNR_DRIVE_ settings say.
int compile_all(const char* out_arg, int count, char** sources)
{
    char* absolute = realpath(out_arg, nullptr);
    if (!absolute) {
        std::perror(out_arg);
        return 1;
    }
    std::string out_dir = absolute;
    std::free(absolute);
    std::string scratch = out_dir + "/.menucomp-XXXXXX";
    if (!mkdtemp(scratch.data())) {
        std::perror(scratch.c_str());
        return 1;
    }
    if (set_drive_root('C', scratch.c_str()) != 0) {
        std::perror(scratch.c_str());
        rmdir(scratch.c_str());
        return 1;
    }
    static RUNSTATE state;
    init_run_state(state);
    set_run_state(&state);
    set_text_field(state.config.system_dir, "C:\\");
    state.config.flags = CFGF_ALLOW_ALIASES;
    int result = 0;
    for (int i = 0; i < count && result == 0; ++i) {
        std::string text;
        MENUSOURCE* menus = nullptr;
        char error[200];
        if (!read_source(sources[i], &text)) {
            std::fprintf(stderr, "menucomp: %s: cannot be read\n", sources[i]);
            result = 1;
        } else if (parse_menu_source(text.c_str(), &menus, error, sizeof error) != 0 ||
                   compile_menu_source(menus, error, sizeof error) != 0) {
            std::fprintf(stderr, "menucomp: %s: %s\n", sources[i], error);
            result = 1;
        }
        free_menu_source(menus);
    }
    for (const char* name : {"menus.idx", "menus.dta"}) {
        std::string from = scratch + "/" + name, to = out_dir + "/" + name;
        if (result == 0 && std::rename(from.c_str(), to.c_str()) != 0) {
            std::perror(to.c_str());
            result = 1;
        }
        unlink(from.c_str());
    }
    rmdir(scratch.c_str());
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: menucomp <output directory> <source.txt> ...\n");
        return 2;
    }
    return compile_all(argv[1], argc - 2, argv + 2);
}
