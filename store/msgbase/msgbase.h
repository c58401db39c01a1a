// The message base files of one area: paths, the area record, the writer's
// hold on an area, headers, texts, reply chains and appending a message.
// Every program that reads or writes the message base links this library,
// so that none of them re-implements a record.
//
// Lock order, for every writer of every program: echoinfo.dat (only a
// consumer or a rebuild of the export list holds it while it reads areas),
// then the writer lock of "%d.idx", then that of "%d.dta", then "%d.lr".
// So a post appends its export entry after it released its area. Both are open-file-description locks on a byte past any data, so
// they die with their holder. A post appends its text and its header and
// updates the area record under one hold; packing holds the area from its
// first read to the last rename. Packing replaces files by renaming new ones
// into place, so a holder re-opens the index when the file it locked was
// replaced meanwhile, and every hold first finishes or undoes a pack that a
// crash cut short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "layouts/msgbase.h"

inline constexpr int16_t MSG_AREA_MAX = 999;
inline constexpr size_t MSG_PATH_SIZE = 82;  // a DOS path and its terminator
// The highest message number a post gives out: one more would need 65536.
inline constexpr uint16_t MSG_NUMBER_MAX = 65534;

// Kinds of make_msg_area_path.
enum MSGPATHKIND : int16_t {
    MSGPATH_IDX = 0,           // "%d.idx"
    MSGPATH_DTA = 1,           // "%d.dta"
    MSGPATH_ALL_IDX = 2,       // "*.idx"
    MSGPATH_ALL_DTA = 3,       // "*.dta"
    MSGPATH_LR = 4,            // "%d.lr"
    MSGPATH_NEW_IDX = 5,       // "%d.idn", a pack's new index
    MSGPATH_NEW_DTA = 6,       // "%d.dtn", a pack's new texts
    MSGPATH_NEW_LR = 7,        // "%d.lrn", a pack's new last-read records
    MSGPATH_ATTACH_MOVES = 8,  // "%d.atn", a pack's moves of attachment directories
};

// Results of the area operations.
enum MSGRESULT : int {
    MSG_OK = 0,
    MSG_NO_AREA = -1,    // number outside 0..999, or no "%d.idx"
    MSG_BAD_FILE = -2,   // the files do not hold what their layout says (logged)
    MSG_IO_ERROR = -3,   // a host call failed (logged)
    MSG_REFUSED = -4,    // the operation is not allowed (logged)
    MSG_NOT_FOUND = -5,  // no header of that number
};

// Into out (MSG_PATH_SIZE bytes): the file of that kind in the message base
// directory; empty when the configured path is too long or the kind unknown.
void make_msg_area_path(char* out, int16_t area, int16_t kind);

// The area record, read whole: 0, or -1 for a number outside 0..999, a
// missing file or a file shorter than the record (logged). Text fields get
// forced terminators.
int16_t read_msg_area(MSGAREA* area, int16_t number);

// The first 31 bytes of the record (the name) into out (at least 31 bytes);
// out stays as it was when the record cannot be read.
void get_msg_area_name(char* out, int16_t number);

// The defaults of a new area, then template templ (1..999) of defaults.msg
// over the whole record, then the name: the record's old non-empty name
// when a template was given and number >= 0, "Message Default #n" for a
// template being edited (number -n), else "Message Base #n".
void init_msg_area(MSGAREA* area, int16_t number, int16_t templ);

// Template n (1..999) of defaults.msg (kind 0) or defaults.fil (kind 1) of
// the message or file base directory into record: 0 read, 1 not.
int16_t read_area_default(int16_t number, int16_t kind, void* record);

// Writes template n (1..999) of that kind, padding the file with zeroed
// records up to its slot. 0, or -1 (logged).
int16_t write_area_default(int16_t number, int16_t kind, const void* record);

// Makes "%d.idx" holding only the record and an empty "%d.dta" (both written
// as new files and renamed into place). MSG_REFUSED when the area exists.
int create_msg_area(int16_t number, const MSGAREA* record);

// An area held for writing (or for a reading that must see one state).
struct MSGAREAHOLD {
    int16_t area;
    int idx_fd;  // holds the index writer lock
    int dta_fd;  // holds the text writer lock
    MSGAREA record;
    uint32_t header_count;  // headers in the index, checked against msg_count
    int64_t dta_size;
};

// Takes the area's locks in order, finishes a cut-short pack, and checks the
// files: the index length must be 960 + k * 296 and msg_count must be k
// (a post cut short between its header and its record is completed and
// logged). "%d.dta" is created when missing. A failure is logged and
// nothing is written.
int hold_msg_area(MSGAREAHOLD* hold, int16_t area);
void release_msg_area(MSGAREAHOLD* hold);

// The area for reading only: both files opened as one pair (the lock taken
// only while opening, and a cut-short pack finished first) and checked as
// hold_msg_area checks them. Nothing can be written through it. Released
// with release_msg_area.
int view_msg_area(MSGAREAHOLD* hold, int16_t area);

// Writes hold->record at offset 0.
int write_msg_area_record(MSGAREAHOLD* hold);

// Header of slot k (0-based) of a held area.
int read_msg_header(const MSGAREAHOLD* hold, uint32_t slot, MSGHDR* header);
int write_msg_header(MSGAREAHOLD* hold, uint32_t slot, const MSGHDR* header);

// The header with that number: its file position (960 or more) with the
// header read, or 0. The direct slot first (number - 1, the slot after a
// pack), then a binary search over the rising numbers; at most about
// log2(count) + 1 reads.
long find_msg_header(const MSGAREAHOLD* hold, uint16_t number, MSGHDR* header);

// End of a text in buf: the index of its NUL, with the byte after each 10h
// taken as an attribute, never as an end. len when the buffer holds no end;
// *pending_color (may be null) then tells whether the last byte was a 10h
// whose attribute lies in the next buffer.
size_t find_text_end(const char* buf, size_t len, int* pending_color);

// The text of a header without its NUL into out (at most max_len bytes).
// MSG_BAD_FILE (logged) when text_offset lies outside "%d.dta" or no end
// comes within max_len.
int read_msg_text(const MSGAREAHOLD* hold, const MSGHDR* header, std::string* out, size_t max_len = 1u << 20);

// The body as it will be stored: NUL bytes that would end it early are
// dropped, as is a 10h that has no attribute byte after it; then one NUL.
std::string make_stored_text(const char* body, size_t len);

// Appends a message to a held area: the text at the end of "%d.dta", then
// the header (number last_number + 1, text_offset set) at the end of the
// index, then the record with msg_count and last_number raised. The new
// number goes to *number. MSG_REFUSED (logged) when the number would pass
// MSG_NUMBER_MAX.
int append_msg(MSGAREAHOLD* hold, MSGHDR* header, const char* body, size_t len, uint16_t* number);

// append_msg under its own hold; with answered (not 0) the message is
// first linked into the reply chain of that message.
int post_msg(int16_t area, MSGHDR* header, const char* body, size_t len, uint16_t answered, uint16_t* number);

// What a post does with the files that belong to the new message, under
// the same hold: numbered runs once the header carries its number and
// before the header is written (it may change the header), withdrawn when
// the header then did not reach the index.
struct POSTHOOK {
    void (*numbered)(MSGHDR* header, int16_t area, void* ctx);
    void (*withdrawn)(const MSGHDR* header, int16_t area, void* ctx);
    void* ctx;
};
int post_msg_hooked(int16_t area, MSGHDR* header, const char* body, size_t len, uint16_t answered, uint16_t* number,
                    const POSTHOOK& hook);

// The reader's copy of message number of area from into area to: the text
// and the header with a new number and text offset and every other field
// as it was; the source stays, nothing goes on the export list and no
// attachment is copied. The source is read and let go before the target
// is held, so two copies never hold two areas at once. MSG_REFUSED for the
// same area.
int copy_msg_to_area(int16_t from, uint16_t number, int16_t to, uint16_t* new_number);

// Puts the new header into the reply chain of the answered message (by its
// number) before the new header is appended: the answered message's
// first_reply, or the next_reply of the last reply of its chain, gets the
// new number, and the new header's reply_to names the header it hangs on.
// The walk is bounded by the header count, so a chain that loops ends.
void link_reply(MSGAREAHOLD* hold, uint16_t answered, MSGHDR* fresh);

// Takes a message out of the reply chains of a held area (the headers it
// names are written back); its own links are the caller's to clear.
void unlink_reply(MSGAREAHOLD* hold, const MSGHDR* header);

// Number of set bits 1..number of the 8,192-byte kept-numbers bitmap (bit
// i is bit i % 8 of byte i / 8); mode 1: 0 when number is 0 or its own
// bit is clear.
uint16_t count_kept_messages(uint16_t number, const uint8_t* bitmap, int mode);
inline constexpr size_t KEPT_BITMAP_SIZE = 8192;
