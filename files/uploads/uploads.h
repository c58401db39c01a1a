// Upload intake: what a caller sends with menu command 406 is received in
// the node's temporary directory, checked against the lists, tested as an
// archive, moved into the file area's directory, described and listed, and
// the uploader credited. The pieces the list maintenance shares (making and
// appending an entry, the duplicate look-ups, moving a file between
// directories, the tests and forms of file names) and the countdown
// downloads end with live here too.
//
// A received name is used only as a bare name of safe characters; an upload
// never replaces a file that is already there. Received files wait in the
// node's holding place, not in the temporary directory, until each is
// listed or refused. An upload that is refused (a duplicate, one whose
// archive test fails or whose unpack is refused) is never listed: it is
// kept aside for the sysop (upload.ctl in the system directory names the
// place, or says it is deleted).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "files/transfer/transfer.h"
#include "layouts/filearea.h"

struct MENUCMD;

// Modes of make_file_entry.
constexpr int16_t ENTRY_BY_SYSOP = 0;   // list rebuild: valid, no cost, no credit
constexpr int16_t ENTRY_BY_CALLER = 1;  // an upload: cost rules and credit apply

// Results of move_file_to_dir.
constexpr int16_t MOVE_DONE = 0;
constexpr int16_t MOVE_FAILED = -1;
constexpr int16_t MOVE_EXISTS = -5;

// Menu command 406. "?" asks a co-sysop for a directory; a text holding
// "\" names the directory; otherwise an area option text, with "/CHKALL"
// checking every area's list for duplicates as well.
int16_t upload_files(const char* options);
int upload_files_command(MENUCMD* command);

// Whether the caller may upload into the area: it was loaded and the caller
// passes its upload SACS (asking allowed). Prompt 187 "no upload access"
// when not; the record is not read when loaded is false.
bool may_upload_to_area(bool loaded, const FILEAREA& area);

// Every received file of the list in turn: duplicates refused, the archive
// test, the move into the area, the entry and the credit; the list is freed,
// the user saved when save is set, and the temporary directory emptied
// (its result is returned).
int16_t process_received_files(RECVFILE* list, const FILEAREA* area, int16_t number, int16_t check_all, int16_t save);

// The time an upload took (seconds, the transfer and the entry dialogue)
// times the area's upload_time_mod, whole seconds, is taken off the
// caller's time used today (never below 0).
void give_upload_time_back(int32_t seconds, const FILEAREA* area);

// Completes the entry for a file named name in the area's directory and
// appends it to the area's list. The caller sets description (empty: the
// caller is asked) and the status bits; an ext_desc_offset that points past
// the area record is kept, any other becomes -1. 0 listed, -1 the list could
// not be written (reported and logged; the file stays unlisted).
int16_t make_file_entry(const char* name, const FILEAREA* area, FILEENTRY* entry, int16_t number, int16_t mode);
// make_file_entry for a file that is still at lies_at (a DOS path; its size,
// date and generated description are taken there) and enters the area's
// directory once it is listed.
int16_t make_file_entry_at(const char* name, const FILEAREA* area, FILEENTRY* entry, int16_t number, int16_t mode,
                           const char* lies_at);
// Appends one entry to the area's list while holding it against other
// writers (every other node's append waits); a missing list is created. A
// list that ends in a partial entry (a write cut short) gets the new entry
// in place of the fragment, which is logged. 0, or -1 when the list could
// not be opened or written.
int16_t append_file_entry(int16_t number, const FILEENTRY& entry);
// The caller (an uploader, or the sysop adding files) writes an extended
// description in the editor; a saved one is appended to the area's "%d.inf"
// and the entry points to it, otherwise the entry is left as it was.
void add_upload_ext_desc(FILEENTRY* entry, int16_t number);
// The uploader's choice of the cost from the proposed one (free, 1, a
// quarter, a half, as proposed, double); after a hang-up the proposed cost.
void ask_user_cost(uint16_t proposed, const FILEENTRY* entry, uint16_t* cost);

// -1 when an entry of the open list (read from its start) has the base name
// name (without regard to case); otherwise 0 with list_only, else 1 when a
// file of that name lies in the area's directory, 0 when not.
int16_t find_entry_in_list(FILE* list, const char* name, const FILEAREA* area, int16_t list_only);
// find_entry_in_list on the area's list; a missing list is an empty one,
// one that cannot be opened is logged and counts as empty.
int16_t find_entry_in_area(const char* name, const FILEAREA* area, int16_t list_only, int16_t number);
// 1 when the base name of path is listed in any area, else 0.
int16_t find_file_in_all_areas(const char* path);

// The DOS path of name in dir: one "\" between them unless dir is empty or
// ends in one.
std::string join_dir(const char* dir, const char* name);
// The text in upper case.
std::string upper_case(std::string text);
// A plain_file_name without ".." anywhere in it: a name typed, received or
// made from a template that can only name a file of the directory it is
// put in.
bool is_safe_file_name(const char* name);
// Moves (move 1) or copies the plain file name from one directory to
// another (DOS paths, with or without a final "\"). With refuse_existing a
// file already at the destination is never touched (MOVE_EXISTS). A copy
// keeps the file's date; a failed copy leaves no part of it behind.
int16_t move_file_to_dir(const char* name, const char* from_dir, const char* to_dir, int16_t refuse_existing,
                         int16_t move);
// move_file_to_dir for a caller's upload: moved, never replacing a file,
// and without the sysop's note of the move on the caller's screen.
int16_t move_upload_to_dir(const char* name, const char* from_dir, const char* to_dir);
// Whether a file of that name in the directory (DOS path) would be one the
// board itself uses: any file in the directory of CONFIG.DAT or in the
// system, screens, message base, file base, nodelist, work, node and
// attachment directories, and the record files that hold secrets
// (CONFIG.DAT, USERREC, RETURN.INF) wherever they would lie. An upload by
// such a name is refused.
bool is_board_file(const char* dir, const char* name);

// Where an upload that failed its test is kept, as upload.ctl says: the
// directory (DOS form, with a final "\") into out (82 bytes) and 1; 0 when
// the configuration says such uploads are deleted. The default is the
// directory beside the area's own, its name with ".BAD" added.
int16_t failed_upload_dir(const FILEAREA* area, char* out);
// Takes the failed file (a DOS path) out of the way: moved into
// failed_upload_dir under its name (a number added to the extension when
// that is taken) or deleted. 0, or -1 when it could not be moved (it is
// then deleted, so it can never be listed). The place into kept (82 bytes,
// empty when deleted).
int16_t set_aside_failed_upload(const char* path, const FILEAREA* area, char* kept);

// The node's holding place of received uploads ("RECEIVED.<node>" in the
// system directory, DOS form with a final "\") into out (82 bytes),
// made when missing with make. 0, or -1.
int16_t received_hold_dir(char* out, bool make);
// Notes, beside the holding place, the area, uploader and duplicate rule
// of the upload that is starting, so a restart can take in what waits
// there. 0, or -1 when it could not be written.
int16_t begin_intake(int16_t area, int16_t check_all);
// Forgets the note once nothing waits in the holding place any more.
void end_intake();
// The DOS path (82 bytes) of a received file that waits in the holding
// place. 0, or -1 when it is not there.
int16_t held_upload_path(const char* name, char* out);
// At the node's start: every file a node that stopped left in its holding
// place is finished (its entry was made), listed as an upload whose
// caller hung up, or kept as failed; each is logged. How many there were.
int16_t take_in_received_files();

// Ten seconds before the caller is logged off: "!" logs off at once, ESC
// cancels.
void auto_logoff_countdown();
