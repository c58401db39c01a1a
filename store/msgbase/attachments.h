// Attachment directories below the File Attach Directory of the
// configuration: "%04x%04x" (area, message number) per stored message,
// "%04x%x.tmp" (area, node) while a node composes. Only names of exactly
// that form are ever touched, only plain files directly inside them are
// deleted, and nothing outside the File Attach Directory is deleted or
// renamed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layouts/msgbase.h"

// The path of file name (empty: the directory itself) in the directory of
// message number of area; area < 0: the composing directory of this node
// for area -area; number 0: the pattern of the area. -1 when it does not
// fit or no File Attach Directory is configured.
int make_attach_path(char* out, size_t size, const char* file_name, uint16_t number, int16_t area);

// 0 when the message directory does not exist; 1 when it holds a file; an
// empty directory is removed and gives 0.
int has_attachments(uint16_t number, int16_t area);

// The directory's plain files and the directory itself.
void delete_msg_attachments(uint16_t number, int16_t area);
// Every message directory of the area.
void delete_area_attachments(int16_t area);
// This node's composing directory of the area.
void delete_compose_attachments(int16_t area);

// Packing renumbered a message: a FileAttached subject that starts with
// the old directory's path (any case) gets the new one; the directory is
// renamed (nothing when it is missing or the new name is taken).
void rename_msg_attachments(int16_t area, uint16_t old_number, uint16_t new_number, MSGHDR* header);
// Only the subject part of it.
void rename_attach_subject(int16_t area, uint16_t old_number, uint16_t new_number, MSGHDR* header);

// Moving an area: every message directory gets the new area's name.
void move_area_attachments(int16_t old_area, int16_t new_area);

// A stored message's composing directory becomes its message directory.
// Outside Net Mail FileAttached is cleared; in Net Mail it is cleared when
// no file came, the subject names the one file when its path is shorter
// than 71 characters, else "*.*" in the directory.
void move_compose_attachments(MSGHDR* header, int16_t area, int netmail);
// A copy of a stored message (number from_number) gets a directory of its
// own with copies of that message's files, named in its header as
// move_compose_attachments names them. When the copy's directory exists
// already nothing is copied and the copy carries no attachment.
void copy_msg_attachments(MSGHDR* header, int16_t area, uint16_t from_number, int netmail);

// One move of a pack: the directory of message from becomes that of
// message to; to 0: it is deleted.
struct ATTACHMOVE {
    uint16_t from;
    uint16_t to;
};

// 1 when the message directory exists.
int attach_dir_exists(uint16_t number, int16_t area);

// Carries out a pack's moves, deletions first, then the renames in the
// order given (rising numbers), and may be run again after a crash in the
// middle: a move whose directory is gone already is skipped, and so is the
// deletion of a name that a finished rename now holds. Only directories
// that existed when the moves were listed may be listed.
void apply_attach_moves(int16_t area, const ATTACHMOVE* moves, size_t count);

// Copies one plain file (a bare name) from one directory to another, never
// over an existing file. 0, or -1.
int copy_attach_file(const char* file_name, const char* from_dir, const char* to_dir);
