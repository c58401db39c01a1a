// The archive commands of the menus: the caller's choice of a target
// archiver, viewing archives (451), converting an area file (452), the
// archive browser on an area file (458), and the archive tests of one
// area (460) or of all areas (459).
#pragma once

#include <cstdint>
#include <string>

#include "layouts/archiver.h"
#include "session/dispatch/dispatch.h"

// The caller picks a definition that has a pack command (prompts 85 to
// 87). 0 and out filled, -1 no valid choice.
int16_t choose_pack_archiver(ARCHIVEREC* out);

// Browses an archive (a copy in the temporary directory): 0 packed again
// with the kept files (path may now name the target's extension), -1
// failure, -2 no files, -3 aborted.
int16_t browse_archive(char* path, const ARCHIVEREC& source, const ARCHIVEREC& target);
// The same for an archive nest levels down (0 the outer one).
int16_t browse_nested_archive(char* path, const ARCHIVEREC& source, const ARCHIVEREC& target, int nest);

// The archive tests of one file area (data: "/NI", "/NE").
void test_area_archives(int16_t area, const char* data);

// Command 454's data before its ";": an area number or "all" (area 1000),
// or the current area; the file spec after the first blank (asked with
// prompt 115 when none). 0 go on, 1 stop.
int16_t parse_area_and_spec(const char* data, int16_t* area, std::string* spec);

int archiver_editor_command(MENUCMD* command);
int view_archives_command(MENUCMD* command);
int merge_archives_command(MENUCMD* command);
int convert_archive_command(MENUCMD* command);
int browse_archive_command(MENUCMD* command);
int test_all_archives_command(MENUCMD* command);
int test_area_archives_command(MENUCMD* command);
