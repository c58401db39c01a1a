// The archive commands of the menus: the caller's choice of a target
// archiver, viewing archives (451), converting an area file (452), the
// archive browser on an area file (458), and the archive tests of one
// area (460) or of all areas (459).
#pragma once

#include <cstdint>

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

int view_archives_command(MENUCMD* command);
int convert_archive_command(MENUCMD* command);
int browse_archive_command(MENUCMD* command);
int test_all_archives_command(MENUCMD* command);
int test_area_archives_command(MENUCMD* command);
