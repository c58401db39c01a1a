// The start-up installation checks: the configured directories exist (made
// when missing), the user file and its index are present and whole, and
// the binary system files, voting files, file lists, message bases and
// last-read files have sizes that fit their records. With /INIT\ every
// question is answered yes and the program ends afterwards.
#pragma once

#include <cstddef>

#include "layouts/config.h"

// The whole check, called once after the configuration is loaded.
void check_install();

// Creates a directory and its missing parents (DOS form). 0 or -1.
int make_dirs(const char* path);

// Waits for Y or N on the console: 1 for Y, 0 for N. /INIT\ answers 1 at
// once. A node without a local keyboard (headless) cannot be asked and
// gets 0.
int ask_yes_no_key();

void check_config_dir(char* field, size_t size, const char* label);
void check_config_dirs();
// On node 2 and above the temporary directory in force is the configured
// one with ".N" (the node number) in place of any extension.
void add_node_temp_extension(CONFIG& cfg);
// The configuration in force follows CONFIG.DAT: note_config_in_force
// remembers the file as it was when it was read or written by this node;
// refresh_config_in_force reads it again when another node (or anyone)
// changed it since (inode, size or modification time) and returns 1 then.
void note_config_in_force();
int refresh_config_in_force();
void check_user_file();
void check_user_index_size();
void check_record_file(int kind, long record_size, long header_size);
void check_record_files(const char* pattern, long header_size, long record_size);
void check_vote_file(const char* name);

// The shipped password of the first user. It is never given to a user: a
// new system takes the sysop's own (VLNR_SYSOP_PASSWORD or the console).
inline constexpr char FIRST_USER_DEFAULT_PASSWORD[] = "QUILT";
// Environment setting that carries the first user's password into an
// unattended installation run; removed from the environment once read.
inline constexpr char SYSOP_PASSWORD_SETTING[] = "VLNR_SYSOP_PASSWORD";
