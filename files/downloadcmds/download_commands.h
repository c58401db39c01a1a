// Downloads: tagging files into the caller's batch queue, the queue's
// screens, sending it with one protocol, and the download menu commands.
#pragma once

#include <cstdint>
#include <cstdio>

#include "files/downloads/downloads.h"
#include "files/transfer/transfer.h"
#include "layouts/filearea.h"
#include "layouts/protocol.h"

struct MENUCMD;

// The caller's default protocol (USERREC.protocol) when it is still
// offered: true with the record. Otherwise the user's choice is reset and a
// zeroed record of efficiency 1.0 stands in for the estimates: false.
bool default_download_protocol(PROTOCOL* protocol);
// The efficiency of that protocol (1.0 without one), for the estimates.
float download_efficiency();

// Valid (or the area's view-unvalidated SACS passed without asking) and no
// hiding password.
bool may_download_entry(const FILEAREA& area, const FILEENTRY& entry);

// Queues the entries a tag line names: numbers and ranges a-b (from 1),
// separated by commas or blanks, of the open list of area number.
void tag_numbers(const char* line, FILE* list, const FILEAREA* area, int16_t number, QUEUETOTALS* totals,
                 float efficiency);
// Asks for numbers of the area's list and queues them (menu command 427).
void tag_files(int16_t area);
// Asks for a number of the area's list and shows that file: an archive's
// listing, else the file as text.
void view_file_by_number(int16_t area);

// Prompt with the queue's file count, KB, points and minutes ("%.1f").
void show_queue_summary(uint16_t prompt, const QUEUETOTALS& totals, float efficiency);
// Every entry not yet sent, numbered by its place in the queue, and the
// summary.
void list_queue(const QUEUETOTALS& totals, float efficiency);
// The queue, or "queue empty" (menu command 428): false when empty.
bool show_batch_queue();
// Lists the queue and removes entries by number, clears it or lists it
// again until Enter (menu command 429).
void edit_batch_queue();
// Asks for names and queues every matching entry of the areas the caller
// may use (of all groups, or the caller's group).
void add_by_name(const PROTOCOL* protocol, QUEUETOTALS* totals);
// The records of one file sent: the caller told, the caller log, the
// counters and points of the caller, the uploader's commission and the
// area list's download count; a temporary file is deleted with its
// directory.
void log_download(const BATCHENTRY* node);
// The file area that files a caller sends during a bidirectional download
// go to: the configured area (CONFIG.bidir_upload_area) when it is an area
// number, 0 to FILE_AREA_MAX; the caller's current area for -1. -1 (no area)
// for any other configured value, or a current area out of that range.
int16_t bidir_upload_area(int16_t configured, uint16_t current);
// The files a bidirectional protocol received (in the temporary directory)
// are processed as uploads into that area, the duplicate test over every
// area's list with CONFIG.flags2 0x2, and the caller saved. No area, or one
// the caller may not upload to, is refused as the upload command refuses
// it: prompt 187, each file logged and deleted with the rest of the
// temporary directory. The list is freed.
void take_bidir_uploads(RECVFILE* list);
// Sends the queue (menu command 407): the caller confirms, the protocol is
// chosen, and every file the protocol reports sent leaves the queue with
// its records; the others stay queued. What a bidirectional protocol
// received goes to take_bidir_uploads.
void download_files();

// Every file the spec finds (n:\name names a configured directory; any
// other spec is taken as written) that lies, links resolved, in the spec's
// own directory, offered to the queue as a disk file of that area number.
// 1 when any file was found.
int16_t queue_disk_files(const char* spec, int16_t area, int16_t free_flag);
// Menu command 434: the caller types names (wildcards allowed, no drive or
// directory) of files of the current area; each must lie in the area's
// directory and be listed there. Anything else is refused and logged.
int16_t download_named_files();
// Menu command 435: the command data's path spec; "/F" after it makes the
// files free.
int16_t download_by_path(const char* data);
// Every file of a directory, free; with delete_after they are deleted,
// with their directory, once sent (message attachments).
int16_t download_directory(const char* directory, int16_t delete_after);

int download_command(MENUCMD* command);        // 407
int tag_files_command(MENUCMD* command);       // 427
int list_queue_command(MENUCMD* command);      // 428
int edit_queue_command(MENUCMD* command);      // 429
int clear_queue_command(MENUCMD* command);     // 431
int download_named_command(MENUCMD* command);  // 434
int download_path_command(MENUCMD* command);   // 435
