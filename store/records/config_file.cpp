#include "store/records/config_file.h"

#include <cstdio>
#include <cstring>

#include "store/records/record_image.h"

int load_config(const char* path, CONFIG& cfg, int rule, CONFIG* partial, size_t* length)
{
    static_assert(sizeof(CONFIG) == CONFIG_SIZE);
    CONFIG work;
    size_t got = 0;
    int r;
    if (rule == CONFIG_RULE_STRICT) {
        r = read_record_image(path, &work, sizeof work, &got);
    } else {
        r = read_record_prefix(path, &work, sizeof work, &got);
        if (r == REC_OK && got < sizeof work) r = REC_SHORT;
    }
    if (length) *length = got;
    if (r == REC_SHORT && rule == CONFIG_RULE_NODE && partial) {
        memset(reinterpret_cast<unsigned char*>(&work) + got, 0, sizeof work - got);
        *partial = work;
    }
    if (r == REC_OK) cfg = work;
    return r;
}

int save_config(const char* path, const CONFIG& cfg) { return write_record_image(path, &cfg, sizeof cfg, 1); }

char* format_config_error(int result, const char* path, size_t length, char* out, size_t size)
{
    switch (result) {
    case REC_SHORT: snprintf(out, size, "%s is only %zu bytes; it must be %zu", path, length, CONFIG_SIZE); break;
    case REC_BAD_SIZE:
        snprintf(out, size, "%s is larger than %zu bytes; it must be exactly %zu", path, CONFIG_SIZE, CONFIG_SIZE);
        break;
    default: snprintf(out, size, "%s: %s", path, recfile_result_text(result)); break;
    }
    return out;
}
