// The menu files of the system directory: menus.idx, an index of one
// MENUIDX per menu, and menus.dta, a heap of MENUCMD records in which each
// menu owns one contiguous run. Edits append a new run and repoint the index
// entry; pack_menus drops the runs no entry points at.
//
// Nothing here prints: results say what happened, and menu_file_error()
// holds a one-line description of the last damaged file found.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>

static_assert(std::endian::native == std::endian::little, "menu records are little-endian images of their files");

inline constexpr int MENU_NAME_SIZE = 20;            // 19 characters and the NUL
inline constexpr long MENUIDX_HEADER = 2;            // the u16 count
inline constexpr uint16_t MENU_INPUT_TYPE = 0x0003;  // MENUIDX.flags bits 0-1
inline constexpr uint16_t MENU_INPUT_CALLER = 0;     // the caller's one-key setting decides
inline constexpr uint16_t MENU_INPUT_ONE_KEY = 1;
inline constexpr uint16_t MENU_INPUT_LINE = 2;
inline constexpr uint16_t MENU_NO_GLOBAL = 0x0004;  // "global menu" not appended
inline constexpr uint8_t MENUCMD_VISIBLE = 0x02;    // run-time mark in the low byte of reserved

inline constexpr const char* GLOBAL_MENU_NAME = "global menu";
inline constexpr const char* LOGON_MENU_NAME = "LOGON FRONT";

// Results of the loads.
inline constexpr int MENU_OK = 0;
inline constexpr int MENU_NO_FILE = -1;  // missing file or no such menu
inline constexpr int MENU_NO_MEMORY = -2;
inline constexpr int MENU_DAMAGED = -3;  // a length or count that does not fit the file

#pragma pack(push, 1)

// MENUIDX, 34 bytes; menus.idx is a u16 count followed by count of them.
// offset  size  field
//    0    20    name      NUL-terminated, compared without case
//   20     4    start     u32 offset in menus.dta of the first record
//   24     4    end       u32 offset just after the last record
//   28     2    columns   u16 columns of the generated listing
//   30     2    flags     u16: bits 0-1 input type, 0x0004 no global menu
//   32     2    reserved  written 0
struct MENUIDX {
    char name[MENU_NAME_SIZE];
    uint32_t start;
    uint32_t end;
    uint16_t columns;
    uint16_t flags;
    uint16_t reserved;
};

// MENUCMD header, 12 bytes, followed by key_len bytes of key and then the
// data, access and help strings whose lengths are not 0. Lengths count the
// NUL.
// offset  size  field
//    0     2    command     CMDNUM
//    2     2    reserved    written 0
//    4     2    key_len
//    6     2    data_len    0 = none
//    8     2    access_len  0 = none
//   10     2    help_len    0 = none
struct MENUCMDHDR {
    uint16_t command;
    uint16_t reserved;
    uint16_t key_len;
    uint16_t data_len;
    uint16_t access_len;
    uint16_t help_len;
};

#pragma pack(pop)

static_assert(sizeof(MENUIDX) == 34);
static_assert(offsetof(MENUIDX, name) == 0);
static_assert(offsetof(MENUIDX, start) == 20);
static_assert(offsetof(MENUIDX, end) == 24);
static_assert(offsetof(MENUIDX, columns) == 28);
static_assert(offsetof(MENUIDX, flags) == 30);
static_assert(offsetof(MENUIDX, reserved) == 32);
static_assert(sizeof(MENUCMDHDR) == 12);
static_assert(offsetof(MENUCMDHDR, command) == 0);
static_assert(offsetof(MENUCMDHDR, reserved) == 2);
static_assert(offsetof(MENUCMDHDR, key_len) == 4);
static_assert(offsetof(MENUCMDHDR, data_len) == 6);
static_assert(offsetof(MENUCMDHDR, access_len) == 8);
static_assert(offsetof(MENUCMDHDR, help_len) == 10);

// One loaded command. The strings are the node's own heap copies, null when
// their length is 0 (the dispatcher may point data at a shared empty string,
// which free_menu_commands never frees: data_len stays 0).
struct MENUCMD {
    uint16_t command;
    uint16_t reserved;
    uint16_t key_len;
    uint16_t data_len;
    uint16_t access_len;
    uint16_t help_len;
    char* key;
    char* data;
    char* access;
    char* help;
    MENUCMD* next;
};

// Opens of the files themselves. A mode that writes drops what the node
// holds of them (the loads below read both files whole into memory and use
// that copy while neither file changes by inode, size or modification time).
FILE* open_menu_index(const char* mode);
FILE* open_menu_data(const char* mode);
// Drops the copy (a test that rewrites the files behind the program's back
// within one clock tick).
void forget_menu_files();

// Loads the run of entry, chaining the nodes at *list. With for_engine set
// the alias setting (CMD_USER_SETTING, setting 0) is dropped unless the
// configuration allows aliases.
int load_menu_commands(MENUCMD** list, const MENUIDX* entry, int for_engine);
int menu_exists(const char* name);
int has_logon_menu();
// Loads the named menu (and "global menu" behind it unless the entry says
// not to) with for_engine set; entry_out gets the menu's own entry.
int load_menu(MENUCMD** list, const char* name, MENUIDX* entry_out);
// A new menu with one command: log off on /AUTO\. 0, or -1.
int create_menu(const char* name);
// Appends the list as a new run and points entry at it. 0, or -1.
int save_menu_commands(MENUIDX* entry, const MENUCMD* list);
// Writes entry to slot i of menus.idx (i == count appends). 0, or -1.
int write_menu_entry(long slot, const MENUIDX* entry);
// Removes slot i; its records stay in menus.dta until the next pack. 0, or -1.
int delete_menu_entry(long slot);
int duplicate_menu_commands(MENUIDX* entry);
int write_menu_exchange(MENUIDX* entry, const char* path);
int read_menu_exchange(MENUIDX* entry_out, const char* path);

// Packs menus.dta to one run per entry, in index order, and sorts the index
// by name in byte order. The packed files are written beside the old ones
// and renamed into place; recover_menu_pack finishes or undoes a pack that
// was cut short, so a crash at any point leaves whole menus. 0, or -1 (the
// old files are then whole and unchanged).
int pack_menus();
void recover_menu_pack();

// Reads menus.idx whole with every bound checked: count into *count and a
// heap array of the entries into *entries (free() it). MENU_OK, MENU_NO_FILE,
// MENU_NO_MEMORY or MENU_DAMAGED.
int read_menu_index(MENUIDX** entries, long* count);

// The entry's run checked against menus.dta without loading it.
int check_menu_run(const MENUIDX* entry);

// Frees every node and its strings.
void free_menu_commands(MENUCMD* list);
// Appends a new node with copies of the strings (null or "" for none; the
// key is always stored, "" as a lone NUL). Null when out of memory.
MENUCMD* append_menu_command(MENUCMD** list, uint16_t command, const char* key, const char* data, const char* access,
                             const char* help);

// Description of the last damaged menu file found ("" when none).
const char* menu_file_error();
