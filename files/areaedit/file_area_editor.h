// The sysop's form for one file area's settings record (menu command 413):
// 25 fields in two columns, saved over the head of "%d.inf".
#pragma once

#include <cstdint>

#include "layouts/filearea.h"

struct MENUCMD;

constexpr int AREAFORM_FIELDS = 25;

// "/A=" and the area (default the current one; "?" asks for it), "/D=" and a template of
// defaults.fil applied first, "/E=" and the fields that may not be edited
// (to the end of the options). 0 when the record was saved, -1 when not.
int32_t edit_file_area(const char* options);
// The form on the record in memory; hidden: a list of field numbers
// (1..25, "a-b" for a to b - 1; after a range nothing more is read), or
// null.
void edit_file_area_form(FILEAREA* area, int16_t number, const char* hidden);
// Prints field n (1..25) of the record in its format.
void show_file_area_field(const FILEAREA* area, int n);
// The hidden fields of a list, as bits 1..25.
uint32_t parse_hidden_fields(const char* list);
// The field the cursor goes to from field (1..25) with an arrow key,
// passing over hidden ones; field itself when every field is hidden.
int move_area_field(int field, uint16_t key, uint32_t hidden);

int edit_file_area_command(MENUCMD* command);  // 413
