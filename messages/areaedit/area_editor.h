// The sysop's editor of message area records (menu command 101), the area
// templates of defaults.msg and defaults.fil, and the area list of the
// waiting-for-call screen.
//
// The editor works on a copy of the record; what it changed is written
// under the area's hold (the message base's lock order), over the record as
// it is then, so that posts made on other nodes while the sysop edited keep
// their counts.
#pragma once

#include <cstdint>

#include "layouts/msgbase.h"

inline constexpr int AREA_FIELD_COUNT = 41;
inline constexpr int AREA_FIELD_RESET = 5;

// The fields the "/E=" list closes: closed[n] for n 1..41 (closed has
// AREA_FIELD_COUNT + 1 entries). *view_only when the list begins with V.
void parse_closed_fields(const char* list, bool* closed, bool* view_only);

// The option text of menu command 101: "/A=" area (negative: a template),
// "/E=" closed fields, "/D=" a template for a new or renewed area.
struct AREAEDITOPTIONS {
    bool has_area;
    int area;
    int templ;           // 0 = none
    const char* closed;  // after "/E=", or null
};
AREAEDITOPTIONS parse_area_options(const char* data);

// The editor screen over record; -1 when the sysop chose Reset/Num, else 0.
int edit_area_fields(MSGAREA* record, int area, const char* closed_list);
// One field's value in its display format (field -2: last_number).
void show_area_field(const MSGAREA* record, int field);

// The whole of menu command 101.
void edit_msg_area(const char* data);
// Template n of defaults.msg in the editor.
void edit_area_template(int n);
// Clears template n (1..999) of the kind; cut from the file when it was
// the last. 0, or -1.
int delete_area_default(int kind, int n);
// The template list in the console window: the chosen number, or 0.
int select_area_default(int kind);
// The area list of the kind, in the console window.
void edit_area_list(int kind);
// Renames area old_number's files to new_number and moves its index entry.
// 1 moved, 0 refused (new_number's files exist).
int move_area(int kind, int old_number, int new_number);

struct MENUCMD;
int edit_msg_area_command(MENUCMD* command);  // 101
