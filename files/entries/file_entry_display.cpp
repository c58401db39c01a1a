/*
 * Turns a file list entry into an array of 30 heap-allocated prompt arguments and prints it
 * through a prompt. display_file_entry applies the date threshold, has build_file_entry_items fill
 * the array, prints it unless the call is silent or skips the entry as offline, and frees it. A
 * null slot means the item is absent, and for yes/no facts such as free, queued or new an empty
 * string is the whole signal. Code that builds the items itself must release them with
 * free_file_entry_items.
 */
#include "files/entries/file_entry_display.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/areas/area_records.h"
#include "files/downloads/downloads.h"
#include "layouts/text_field.h"
#include "session/prompts/prompt_output.h"
#include "session/sacs/sacs.h"
#include "store/fileareas/file_areas.h"
#include "store/records/runstate.h"

namespace {

// Item numbers.
enum {
    // These values are positions in the items array, so changing one changes what existing prompts
    // show. Numbers not named here stay null.
    IT_NUMBER = 0,
    IT_PATH = 1,
    IT_DESC = 2,
    IT_COST = 3,
    IT_UPLOAD_DATE = 4,
    IT_DRIVE = 5,
    IT_DIR = 6,
    IT_NAME = 7,
    IT_EXT = 8,
    IT_KB = 9,
    IT_FREE = 10,
    IT_UPLOADER = 11,
    IT_DOWNLOADS = 12,
    IT_SIZE = 13,
    IT_MINUTES = 14,
    IT_ENTRY_DATE = 15,
    IT_QUEUED = 16,
    IT_MB = 17,
    IT_MB2 = 18,
    IT_SIZE_CLASS = 19,
    IT_BASE = 22,
    IT_NEW = 23,
    IT_PASSWORD = 24,
    IT_VALID = 25,
    IT_STATUS = 26,
    IT_EXT_DESC = 29,
};

// Returns a malloc copy, or null when memory is short, which then looks like an absent item.
char* dup_text(const char* text)
{
    size_t n = strlen(text) + 1;
    char* p = static_cast<char*>(malloc(n));
    if (p != nullptr) memcpy(p, text, n);
    return p;
}

// The attribute has the compiler check the arguments against the format, as it does for printf.
char* format_item(const char* format, ...) __attribute__((format(printf, 1, 2)));
char* format_item(const char* format, ...)
{
    char buf[128];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return dup_text(buf);
}

// DOS split of a path: drive "C:", directory with its trailing '\', name,
// extension with its dot. Empty parts are absent.
void split_path(const char* path, char* items[])
{
    const char* p = path;
    // "C:\FILES\GAME.ZIP" gives "C:", "\FILES\", "GAME" and ".ZIP". Moving p past the drive keeps
    // it out of the directory part.
    if (p[0] != '\0' && p[1] == ':') {
        char drive[3] = {p[0], ':', '\0'};
        items[IT_DRIVE] = dup_text(drive);
        p += 2;
    }
    const char* base = get_base_name(path);
    if (base > p) {
        char dir[sizeof(FILEENTRY::path)];
        snprintf(dir, sizeof dir, "%.*s", static_cast<int>(base - p), p);
        items[IT_DIR] = dup_text(dir);
    }
    // The last dot decides, so "A.TAR.GZ" splits into "A.TAR" and ".GZ". A name that starts with
    // its only dot has an extension and no name item.
    const char* dot = strrchr(base, '.');
    size_t name_len = dot != nullptr ? static_cast<size_t>(dot - base) : strlen(base);
    if (name_len > 0) {
        char name[sizeof(FILEENTRY::path)];
        snprintf(name, sizeof name, "%.*s", static_cast<int>(name_len), base);
        items[IT_NAME] = dup_text(name);
    }
    if (dot != nullptr) items[IT_EXT] = dup_text(dot);
}

// The item refers to a position in the area's file instead of holding the text; it is released
// with the other items.
char* make_file_ref(int16_t area, int32_t offset)
{
    char path[AREA_PATH_MAX];
    path[0] = '\0';
    make_file_area_path(path, area, FAPATH_INF);
    return new_prompt_file_ref(static_cast<uint32_t>(offset), path);
}

bool is_new_entry(const FILEENTRY& e)
{
    uint32_t last_on = run_state().session.user.last_on;
    if (static_cast<uint32_t>(e.upload_date) > last_on) return true;
    // The file date makes an entry new only when the entry uses that date and its size is known.
    // The upload date alone is enough in any case.
    return (e.flags & FILEENTRY_USE_FILE_DATE) != 0 && static_cast<uint32_t>(e.file_date) > last_on && e.size >= 0;
}

// Called only for a size of 0 or more, so the cast to unsigned is exact. For other entries these
// items stay null, and display_file_entry recognises an offline file by the missing IT_SIZE.
void size_items(FILEENTRY* e, char* items[])
{
    uint32_t size = static_cast<uint32_t>(e->size);
    items[IT_KB] = format_item("%lu", static_cast<unsigned long>(size / 1024));
    items[IT_SIZE] = format_item("%lu", static_cast<unsigned long>(size));
    // Seconds at efficiency 1.0 become minutes with two decimals: 90 seconds shows as 1.50.
    items[IT_MINUTES] = format_item("%.2f", estimate_transfer_seconds(e->size, 1.0f) / 60.0);
    items[IT_ENTRY_DATE] = format_item("%ld", static_cast<long>(get_entry_date(e)));
    items[IT_MB] = format_item("%lu", static_cast<unsigned long>(size / 1048576));
    items[IT_MB2] = format_item("%lu", static_cast<unsigned long>(size / 1048576));
    items[IT_SIZE_CLASS] = format_item("%d", get_size_class(e->size));
}

}  // namespace

void free_file_entry_items(char* items[FILE_ENTRY_ITEMS])
{
    for (int i = 0; i < FILE_ENTRY_ITEMS; ++i) {
        free_prompt_argument(items[i]);
        // Clearing the slot keeps the caller's array from holding pointers to freed memory.
        items[i] = nullptr;
    }
}

void build_file_entry_items(FILEENTRY* e, int32_t number, int16_t area, char* items[FILE_ENTRY_ITEMS])
{
    // Every slot must start as null, because absent items are never assigned and
    // free_file_entry_items goes through all of them.
    for (int i = 0; i < FILE_ENTRY_ITEMS; ++i) items[i] = nullptr;
    char path[sizeof e->path];
    char desc[sizeof e->description];
    char uploader[sizeof e->uploader];
    char password[sizeof e->password];
    get_text_field(path, sizeof path, e->path);
    get_text_field(desc, sizeof desc, e->description);
    get_text_field(uploader, sizeof uploader, e->uploader);
    get_text_field(password, sizeof password, e->password);
    if (number >= 0) items[IT_NUMBER] = format_item("%ld", static_cast<long>(number));
    items[IT_PATH] = dup_text(path);
    // A leading backslash in the description is left out of the shown text.
    items[IT_DESC] = dup_text(desc[0] == '\\' ? desc + 1 : desc);
    items[IT_COST] = format_item("%u", e->cost);
    split_path(path, items);
    if (e->flags & FILEENTRY_FREE) items[IT_FREE] = dup_text("");
    items[IT_UPLOADER] = dup_text(uploader);
    items[IT_DOWNLOADS] = format_item("%lu", static_cast<unsigned long>(e->downloads));
    if (e->size >= 0) size_items(e, items);
    // This relies on size_items having filled IT_ENTRY_DATE, so it must stay after that call. An
    // entry of unknown size falls back to its upload date.
    bool with_file_date = (e->flags & FILEENTRY_USE_FILE_DATE) != 0 && items[IT_ENTRY_DATE] != nullptr;
    items[IT_UPLOAD_DATE] =
        with_file_date ? dup_text(items[IT_ENTRY_DATE]) : format_item("%ld", static_cast<long>(e->upload_date));
    // The area number serves as is_queued's mode: a real area compares the full path, a negative
    // one such as BATCH_DISK_FILE only the base name.
    if (is_queued(e, area)) items[IT_QUEUED] = dup_text("");
    items[IT_BASE] = dup_text(get_base_name(path));
    if (is_new_entry(*e)) items[IT_NEW] = dup_text("");
    // For callers without cosysop rights the password item stays absent.
    if (is_cosysop()) items[IT_PASSWORD] = dup_text(password);
    if (e->flags & FILEENTRY_VALID) items[IT_VALID] = dup_text("");
    items[IT_STATUS] = format_item("%d", (e->flags & FILEENTRY_STATUS_MASK) >> FILEENTRY_STATUS_SHIFT);
    if (e->ext_desc_offset >= 0) items[IT_EXT_DESC] = make_file_ref(area, e->ext_desc_offset);
}

int32_t display_file_entry(const char* prompt_spec, FILEENTRY* e, int32_t number, int16_t area, int16_t skip_offline,
                           int32_t threshold)
{
    // The area becomes current before the date test, so this holds even when the entry is then
    // rejected.
    set_current_file_area(area);
    bool silent = threshold < 0;
    // Widened before negating, because the lowest 32-bit value has no positive counterpart. A
    // threshold of -500 gives silent with a limit of 500; 0 means no date limit.
    int64_t limit = threshold < 0 ? -static_cast<int64_t>(threshold) : threshold;
    bool by_file_date = (e->flags & FILEENTRY_USE_FILE_DATE) != 0;
    // Entries judged by upload date are rejected before the items are built, which saves the
    // allocations on a long scan.
    if (!by_file_date && limit != 0 && e->upload_date < limit) return -1;
    char* items[FILE_ENTRY_ITEMS];
    build_file_entry_items(e, number, area, items);
    int32_t result = e->size >= 0 ? e->size : 0;
    if (by_file_date && limit != 0 && e->file_date < limit) {
        result = -1;
    } else if (!silent && (skip_offline == 0 || items[IT_SIZE] != nullptr)) {
        print_named_prompt_data(prompt_spec, FILE_ENTRY_ITEMS, items);
    }
    free_file_entry_items(items);
    return result;
}
