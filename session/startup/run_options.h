// Start-up of a node: the run options from the command line and VLNRRUN,
// the node number and the detections whose values the rest of the program
// keeps (SHARE, CD-ROM drives, DESQview, the start-up text mode).
#pragma once

#include <cstddef>
#include <cstdint>

// Errorlevel and text of a fatal start-up error found while parsing.
struct RUNOPTSERROR {
    int errorlevel;  // 0 = no error
    char text[80];
};

// Builds RUNOPTS and node_number of the run state from argv and the
// environment variable VLNRRUN, and puts "VLNRRUN=<config path> <node>"
// into the environment unless VLNRRUN supplied them. A fatal error (node
// out of range) is reported in *error and nothing is put in the
// environment; the caller ends the program with it.
void parse_run_options(int argc, const char* const* argv, RUNOPTSERROR* error);

// 1 when SHARE is installed and works. Share modes are always enforced on
// this host (open-file-description locks); the probe still checks that a
// deny-all open refuses a second open.
int share_installed();

// Makes path (DOS form, size bytes) fully qualified: drive and current
// directory put in front as needed, "." and ".." resolved; cut to 79
// characters.
void canonical_path(char* path, size_t size);

// The current directory in DOS form with a trailing backslash.
int current_dos_dir(char* out, size_t size);

// The detections of a DOS start-up. None of these exists on this host:
// no DESQview, no CD-ROM drive unless the host settings name one, the
// text mode 3 (80 x 25 colour).
extern uint16_t desqview_version;
extern int start_text_mode;
void detect_desqview();
void detect_cdrom_drives();
void save_text_mode();
