// Emptying directories: the node's temporary directory above all, where
// transfers, archive work and the message editor leave their files.
#pragma once

#include <cstdint>

// Deletes every file and subdirectory below the directory (a DOS path),
// keeping entries whose name equals keep without regard to case (empty or
// null: keep nothing). Subdirectories are emptied and removed; symbolic
// links are removed themselves, never followed. -1 at the first entry that
// cannot be deleted (or a tree deeper than 64 levels), else 0. The
// directory itself stays.
int16_t delete_dir_tree(const char* directory, const char* keep);

// delete_dir_tree of the node's temporary directory, keeping nothing.
int16_t clear_temp_dir();

// Copying from CD-ROM areas is one node at a time: on a numbered node,
// waits in steps of a second while another node is copying (or until the
// caller is gone), then marks this node as the one copying.
void wait_copy_lock();
