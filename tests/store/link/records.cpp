// vl_store_records alone: the installer's configuration and the secret
// files.
#include <cstdio>
#include <cstring>

#include "store/records/config_defaults.h"
#include "store/records/record_file.h"

int main()
{
    static CONFIG cfg;
    // Ten characters cover the root and its closing backslash, whatever directory follows. The
    // secret file is found although its path is in lower case.
    if (set_installer_config(cfg, "C:\\VELNOR") != 0 || std::strncmp(cfg.system_dir, "C:\\VELNOR\\", 10) != 0 ||
        !is_secret_file("C:\\velnor\\userrec") || is_secret_file("C:\\VELNOR\\LOG.ASC")) {
        std::fprintf(stderr, "the installer's configuration or the secret files are wrong\n");
        return 1;
    }
    return 0;
}
