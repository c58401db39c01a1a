// The area group files: groups.msg of the message areas and groups.fil of
// the file areas, in the system directory, GROUP_COUNT records of 256
// bytes. Without a file group 0 is the only group and everybody may use it.
#pragma once

#include <cstddef>
#include <vector>

#include "layouts/grouprec.h"

// The group file of the kind (AREA_KIND_MSG, AREA_KIND_FILE) into out;
// empty when the path does not fit.
void make_group_path(char* out, size_t size, int kind);

// All GROUP_COUNT records of the kind's group file into records; a record
// the file does not hold whole reads as zeroes (unnamed). False when there
// is no group file (records untouched).
bool load_group_file(int kind, std::vector<GROUPREC>* records);
