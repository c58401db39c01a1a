// Emulated XMS and EMS managers over the program's own heap.
#include "platform/swap/swap_memory.h"
#include "platform/swap/swap_region.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t DEFAULT_KB = 65536;
// XMS hands out handles 1 to 64, EMS 1 to 63, because the EMS table has no extra slot for the
// unused handle 0.
constexpr int MAX_HANDLES = 64;

// While false, the next call of memory() fills settings from the environment.
bool settings_read = false;
SWAPMEMORY settings{};

// An unset, empty or malformed value, or one above 0x3FFFFF, gives the default: "64K" yields
// 65536, because of the trailing letter. "0" is accepted and turns the manager off.
uint32_t env_kb(const char* name)
{
    const char* v = getenv(name);
    if (!v || !*v) return DEFAULT_KB;
    char* end = nullptr;
    unsigned long kb = strtoul(v, &end, 10);
    if (*end != '\0' || kb > 0x3FFFFFu) return DEFAULT_KB;
    return uint32_t(kb);
}

const SWAPMEMORY& memory()
{
    if (!settings_read) {
        settings.xms_kb = env_kb("VLNR_XMS_KB");
        settings.ems_kb = env_kb("VLNR_EMS_KB");
        settings_read = true;
    }
    return settings;
}

// ---- XMS ----

struct XMSBLOCK {
    // A used block holds exactly kb * 1024 bytes. After a free, kb keeps its old value, so sums
    // must test this flag.
    bool used;
    uint32_t kb;
    std::vector<uint8_t> bytes;
};
XMSBLOCK xms_blocks[MAX_HANDLES + 1];  // handle 0 is conventional memory

uint32_t xms_kb_used()
{
    uint32_t kb = 0;
    for (const XMSBLOCK& b : xms_blocks)
        if (b.used) kb += b.kb;
    return kb;
}

bool xms_handle_ok(uint16_t h) { return h >= 1 && h <= MAX_HANDLES && xms_blocks[h].used; }

// The end is computed in 64 bits: offset 0xFFFFFFF0 plus 0x20 would wrap to 0x10 in 32 bits and
// pass. Handle 0 is measured against the region padded to whole paragraphs.
bool xms_range_ok(uint16_t h, uint32_t offset, uint32_t len)
{
    uint64_t end = uint64_t(offset) + len;
    if (h == 0) return end <= uint64_t(region_paragraphs()) * 16;
    return xms_handle_ok(h) && end <= xms_blocks[h].bytes.size();
}

// ---- EMS ----

struct EMSHANDLE {
    bool used;
    std::vector<uint8_t> pages;
    char name[8];
    // saved_map has meaning only while this is true.
    bool map_saved;
    // Handle and logical page for the whole frame, including pages that belong to other handles.
    int saved_map[EMS_PHYSICAL_PAGES][2];
};
EMSHANDLE ems_handles[MAX_HANDLES];

// What each physical page shows: handle and logical page, or -1 (unmapped).
int frame_map[EMS_PHYSICAL_PAGES][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
uint8_t frame[EMS_PHYSICAL_PAGES * EMS_PAGE_SIZE];

// Sizes round down to whole pages, so 100 KB gives 6. If set_swap_memory lowers the size below
// what is in use, the result is 0 and does not wrap.
uint32_t ems_pages_free()
{
    uint64_t used = 0;
    for (const EMSHANDLE& h : ems_handles)
        if (h.used) used += h.pages.size() / EMS_PAGE_SIZE;
    uint64_t total = memory().ems_kb / 16;
    return used >= total ? 0 : uint32_t(total - used);
}

// The frame is a copy: a page's bytes move between the frame and the
// handle's storage when it is mapped in or out, which is what a caller of a
// real page frame can observe.
void unmap_physical(int p)
{
    int h = frame_map[p][0], l = frame_map[p][1];
    // Writes back whatever the caller changed in the frame; without this the changes would be lost
    // when the page is replaced.
    if (h >= 0)
        memcpy(ems_handles[h].pages.data() + size_t(l) * EMS_PAGE_SIZE, frame + size_t(p) * EMS_PAGE_SIZE,
               EMS_PAGE_SIZE);
    frame_map[p][0] = frame_map[p][1] = -1;
}

// Unmapping first also covers mapping the same page again: its bytes go to storage and come
// straight back. A negative handle leaves the physical page unmapped.
void map_physical(int p, int h, int l)
{
    unmap_physical(p);
    if (h < 0) return;
    memcpy(frame + size_t(p) * EMS_PAGE_SIZE, ems_handles[h].pages.data() + size_t(l) * EMS_PAGE_SIZE, EMS_PAGE_SIZE);
    frame_map[p][0] = h;
    frame_map[p][1] = l;
}

bool ems_handle_ok(uint16_t h) { return h < MAX_HANDLES && ems_handles[h].used; }

}  // namespace

// Changes only the limits; blocks and pages already allocated stay as they are.
void set_swap_memory(const SWAPMEMORY* m)
{
    if (m) {
        settings = *m;
        settings_read = true;
    } else {
        settings_read = false;
    }
}

SWAPMEMORY get_swap_memory() { return memory(); }

int xms_present() { return memory().xms_kb > 0 && (xms_version() >> 8) >= 2; }

uint16_t xms_version() { return 0x0300; }

int xms_alloc(uint16_t kb, uint16_t* handle, uint8_t* error)
{
    if (!xms_present()) {
        *error = 0x80;
        return 0;
    }
    // A request for 0 KB passes and uses up a handle with empty storage.
    if (uint64_t(xms_kb_used()) + kb > memory().xms_kb) {
        *error = 0xA0;
        return 0;
    }
    // The lowest free handle is taken, so a freed number is soon handed out again.
    for (uint16_t h = 1; h <= MAX_HANDLES; ++h) {
        if (xms_blocks[h].used) continue;
        xms_blocks[h].used = true;
        xms_blocks[h].kb = kb;
        xms_blocks[h].bytes.assign(size_t(kb) * 1024, 0);
        *handle = h;
        return 1;
    }
    *error = 0xA1;
    return 0;
}

// Length, source and destination are all checked before a byte moves, so a refused move changes
// nothing.
int xms_move(const XMSMOVE* m, uint8_t* error)
{
    if (m->length & 1) {
        *error = 0xA7;
        return 0;
    }
    // An unallocated handle gives A3h and a bad range A5h. Handle 0 can fail only by range. The
    // destination check follows the same pattern.
    if (!xms_range_ok(m->src_handle, m->src_offset, m->length)) {
        *error = m->src_handle && !xms_handle_ok(m->src_handle) ? 0xA3 : 0xA5;
        return 0;
    }
    if (!xms_range_ok(m->dst_handle, m->dst_offset, m->length)) {
        *error = m->dst_handle && !xms_handle_ok(m->dst_handle) ? 0xA6 : 0xA8;
        return 0;
    }
    // Going through a separate buffer keeps the result right when source and destination overlap
    // in one block.
    std::vector<uint8_t> staging(m->length);
    // The result needs no test: xms_range_ok has applied the same limit as read_region.
    if (m->src_handle == 0)
        read_region(m->src_offset, staging.data(), m->length);
    else
        memcpy(staging.data(), xms_blocks[m->src_handle].bytes.data() + m->src_offset, m->length);
    if (m->dst_handle == 0)
        write_region(m->dst_offset, staging.data(), m->length);
    else
        memcpy(xms_blocks[m->dst_handle].bytes.data() + m->dst_offset, staging.data(), m->length);
    return 1;
}

int xms_free(uint16_t handle)
{
    if (!xms_handle_ok(handle)) return 0;
    xms_blocks[handle].used = false;
    xms_blocks[handle].bytes.clear();
    // clear() alone would keep the capacity; this asks for the memory to be given back.
    xms_blocks[handle].bytes.shrink_to_fit();
    return 1;
}

int xms_handles_in_use()
{
    int n = 0;
    for (const XMSBLOCK& b : xms_blocks) n += b.used;
    return n;
}

int ems_present()
{
    // The driver's device header: the name sits at offset 0Ah of the segment
    // the int 67h vector points into.
    static const char HEADER[18] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
    // 16 KB is one logical page, the least that can be allocated.
    return memory().ems_kb >= 16 && memcmp(HEADER + 10, "EMMXXXX0", 8) == 0;
}

// Callers read and write the frame directly. A handle's storage catches up only when the page is
// unmapped or replaced.
uint8_t* ems_page_frame() { return ems_present() ? frame : nullptr; }

uint8_t ems_alloc(uint16_t pages, uint16_t* handle)
{
    if (!ems_present()) return 0x80;
    if (pages == 0) return 0x89;
    // 87h means more than the configured total, 88h more than is free now. With 1024 KB, or 64
    // pages, asking for 65 gives 87h; asking for 10 with 60 in use gives 88h.
    if (pages > uint64_t(memory().ems_kb) / 16) return 0x87;
    if (pages > ems_pages_free()) return 0x88;
    for (uint16_t h = 1; h < MAX_HANDLES; ++h) {
        if (ems_handles[h].used) continue;
        EMSHANDLE& e = ems_handles[h];
        e.used = true;
        e.pages.assign(size_t(pages) * EMS_PAGE_SIZE, 0);
        // The slot may have served an earlier handle, so its name and saved-map flag are reset.
        memset(e.name, 0, sizeof e.name);
        e.map_saved = false;
        *handle = h;
        return 0;
    }
    return 0x85;
}

uint8_t ems_map(uint16_t handle, uint16_t logical, uint8_t physical)
{
    if (!ems_handle_ok(handle)) return 0x83;
    if (physical >= EMS_PHYSICAL_PAGES) return 0x8B;
    // Logical page FFFFh unmaps, but the handle and physical page must still be valid.
    if (logical == 0xFFFF) {
        unmap_physical(physical);
        return 0;
    }
    if (size_t(logical) >= ems_handles[handle].pages.size() / EMS_PAGE_SIZE) return 0x8A;
    // A page shown in another physical page is written back first, so the
    // two copies never disagree.
    for (int p = 0; p < EMS_PHYSICAL_PAGES; ++p)
        if (p != physical && frame_map[p][0] == handle && frame_map[p][1] == logical) unmap_physical(p);
    map_physical(physical, handle, logical);
    return 0;
}

uint8_t ems_free(uint16_t handle)
{
    if (!ems_handle_ok(handle)) return 0x83;
    // The freed pages leave the frame without a write-back. Left mapped, a later unmap_physical
    // would copy into storage that is gone.
    for (int p = 0; p < EMS_PHYSICAL_PAGES; ++p)
        if (frame_map[p][0] == handle) frame_map[p][0] = frame_map[p][1] = -1;
    ems_handles[handle].used = false;
    ems_handles[handle].pages.clear();
    ems_handles[handle].pages.shrink_to_fit();
    return 0;
}

uint8_t ems_save_map(uint16_t handle)
{
    if (!ems_handle_ok(handle)) return 0x83;
    EMSHANDLE& e = ems_handles[handle];
    if (e.map_saved) return 0x8D;
    // Saves which pages are shown, not their bytes.
    memcpy(e.saved_map, frame_map, sizeof frame_map);
    e.map_saved = true;
    return 0;
}

uint8_t ems_restore_map(uint16_t handle)
{
    if (!ems_handle_ok(handle)) return 0x83;
    EMSHANDLE& e = ems_handles[handle];
    if (!e.map_saved) return 0x8E;
    for (int p = 0; p < EMS_PHYSICAL_PAGES; ++p) {
        int h = e.saved_map[p][0], l = e.saved_map[p][1];
        // A handle may have been freed, or allocated again with fewer pages, since the save. Such
        // an entry leaves its physical page unmapped.
        bool valid = h >= 0 && ems_handles[h].used && size_t(l) < ems_handles[h].pages.size() / EMS_PAGE_SIZE;
        map_physical(p, valid ? h : -1, valid ? l : -1);
    }
    // Each save can be restored once; a second restore gives 8Eh.
    e.map_saved = false;
    return 0;
}

uint8_t ems_set_name(uint16_t handle, const char name[8])
{
    if (!ems_handle_ok(handle)) return 0x83;
    memcpy(ems_handles[handle].name, name, 8);
    return 0;
}

// Points into the handle table; the 8 bytes need not end in a zero.
const char* ems_handle_name(uint16_t handle) { return ems_handle_ok(handle) ? ems_handles[handle].name : nullptr; }

int ems_handles_in_use()
{
    int n = 0;
    for (const EMSHANDLE& h : ems_handles) n += h.used;
    return n;
}
