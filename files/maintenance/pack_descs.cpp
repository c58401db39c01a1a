// Packing the extended descriptions of "%d.inf".
//
// An area's pack writes its new "%d.inf" as "%d.inp" and its new list (the
// entries' offsets changed) as "%d.lsp", both complete and on disk, then
// commits by making "%d.pak" and renames the two into place. A crash before
// the mark leaves the old pair (the new files are dropped at the next pack);
// one after it is rolled forward. The list is held ("r+b") throughout.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/areas/area_records.h"
#include "files/lists/file_lists.h"
#include "files/maintenance/file_maintenance.h"
#include "layouts/config.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/host/fault_point.h"
#include "platform/host/host_stream.h"
#include "session/fileops/file_copy.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

struct PACKPATHS {
    std::string inf, lst, new_inf, new_lst, mark;
};

PACKPATHS pack_paths(int16_t area)
{
    char inf[AREA_PATH_MAX] = "", lst[AREA_PATH_MAX] = "";
    make_file_area_path(inf, area, FAPATH_INF);
    make_file_area_path(lst, area, FAPATH_LST);
    PACKPATHS p;
    p.inf = inf;
    p.lst = lst;
    std::string stem = p.inf.substr(0, p.inf.size() - 4);
    p.new_inf = stem + ".inp";
    p.new_lst = stem + ".lsp";
    p.mark = stem + ".pak";
    return p;
}

bool close_synced(FILE* f)
{
    bool ok = fflush(f) == 0;
    ok = fsync(host_stream_fd(f)) == 0 && ok;
    return fclose(f) == 0 && ok;
}

bool write_new_list(const std::string& path, const std::vector<FILEENTRY>& entries)
{
    FILE* out = shared_open(path.c_str(), "wb");
    if (out == nullptr) return false;
    bool ok = entries.empty() || fwrite(entries.data(), FILEENTRY_SIZE, entries.size(), out) == entries.size();
    return close_synced(out) && ok;
}

// The new "%d.inf": the record, then each entry's block in list order; the
// offsets in entries follow. A block that cannot be read (an offset past
// the end) leaves its entry without one, logged.
bool write_new_inf(const PACKPATHS& p, FILE* old, std::vector<FILEENTRY>* entries)
{
    FILE* out = shared_open(p.new_inf.c_str(), "wb");
    if (out == nullptr) {
        log_file_error(p.new_inf.c_str(), 5);
        return false;
    }
    char record[FILEAREA_SIZE];
    bool ok = fread(record, sizeof record, 1, old) == 1 && fwrite(record, sizeof record, 1, out) == 1;
    fseek(old, 0, SEEK_END);
    long old_size = ftell(old);
    for (FILEENTRY& e : *entries) {
        if (!ok) break;
        if (e.ext_desc_offset < 0) continue;
        if (e.ext_desc_offset < static_cast<long>(FILEAREA_SIZE) || e.ext_desc_offset >= old_size) {
            log_error("%s: %s points at %ld, outside the file: its extended description is dropped", p.inf.c_str(),
                      e.path, static_cast<long>(e.ext_desc_offset));
            e.ext_desc_offset = -1;
            continue;
        }
        long at = ftell(out);
        ok = at >= 0 && fseek(old, e.ext_desc_offset, SEEK_SET) == 0 && copy_text_chunk(old, out) == 0;
        e.ext_desc_offset = static_cast<int32_t>(at);
    }
    return close_synced(out) && ok;
}

int16_t pack_area(int16_t area)
{
    PACKPATHS p = pack_paths(area);
    FILE* held = nullptr;
    std::vector<FILEENTRY> entries;
    int r = hold_file_list(area, &held, &entries);
    if (r != LIST_OK) {
        // A list another node holds, or one with a broken tail, is left for
        // the next pack rather than cut down to the record.
        if (held != nullptr) fclose(held);
        log_error("%s not packed: its list could not be read whole", p.inf.c_str());
        return -1;
    }
    // The old "%d.inf" is held too: an extended description another node
    // appends meanwhile would go into the file about to be replaced.
    FILE* inf = shared_open(p.inf.c_str(), "r+b");
    bool ok =
        inf != nullptr && write_new_inf(p, inf, &entries) && (held == nullptr || write_new_list(p.new_lst, entries));
    if (ok) {
        fault_point("pack: new files written");
        FILE* mark = shared_open(p.mark.c_str(), "wb");
        ok = mark != nullptr && close_synced(mark);
    }
    if (!ok) {
        host_unlink(p.new_inf.c_str());
        host_unlink(p.new_lst.c_str());
        host_unlink(p.mark.c_str());
        if (inf != nullptr) fclose(inf);
        if (held != nullptr) fclose(held);
        log_error("%s not packed: the new files could not be written", p.inf.c_str());
        return -1;
    }
    fault_point("pack: committed");
    if (held != nullptr) host_rename(p.new_lst.c_str(), p.lst.c_str());
    fault_point("pack: new list in place");
    host_rename(p.new_inf.c_str(), p.inf.c_str());
    host_unlink(p.mark.c_str());
    fclose(inf);
    if (held != nullptr) fclose(held);
    return 0;
}

}  // namespace

void recover_interrupted_pack(int16_t area)
{
    PACKPATHS p = pack_paths(area);
    if (host_exists(p.mark.c_str())) {
        if (host_exists(p.new_lst.c_str())) host_rename(p.new_lst.c_str(), p.lst.c_str());
        if (host_exists(p.new_inf.c_str())) host_rename(p.new_inf.c_str(), p.inf.c_str());
        host_unlink(p.mark.c_str());
        return;
    }
    if (host_exists(p.new_inf.c_str())) host_unlink(p.new_inf.c_str());
    if (host_exists(p.new_lst.c_str())) host_unlink(p.new_lst.c_str());
}

int16_t pack_ext_descs()
{
    const char* base = run_state().config.filebase_dir;
    char drive = base[0] != '\0' && base[1] == ':' ? base[0] : get_current_drive();
    if (is_disk_low(drive)) {
        log_error("Not enough disk space to pack extended descriptions");
        return -1;
    }
    int16_t result = 0;
    for (int16_t area : find_file_area_numbers(FAPATH_ALL_INF)) {
        recover_interrupted_pack(area);
        if (pack_area(area) != 0) result = -1;
    }
    return result;
}
