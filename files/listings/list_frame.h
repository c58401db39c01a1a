// The frame every file listing runs in: the header, the totals of the
// entries shown, the footer, and the list pause at each full page and at
// the end of an area (keys "CSNTVED?": continue, stop, non-stop, tag, view,
// edit the queue, download).
#pragma once

#include <cstdint>
#include <cstdio>

// Starts a listing of the open list (positioned just after the first entry
// to show) of area: prints the header prompt (":" and a number, or a name;
// empty: none) with the text and the area number, and zeroes the totals. A
// listing that starts while one runs goes on in the same frame.
void begin_file_list(FILE* list, int16_t area, const char* text, const char* prompt);
// One shown entry of size bytes goes to the totals.
void add_to_file_list_totals(int32_t size);
// Nothing once the output was stopped. With totals, the prompt with the
// entry count, the bytes, KB, MB, GB and the size class; then, when entries
// were shown, the pause at the end of the area.
void show_file_list_footer(const char* prompt, int16_t totals);
// Ends the listing and starts a new page.
void end_file_list();
// The pause: 0 go on, 1 stop, 2 non-stop. With at_end (the end of an area)
// stop and non-stop are not offered.
int file_list_pause(int16_t at_end);
// The pauses run so far. A pause may move the open list (a page is listed
// again from its start): a listing that counts its position itself asks the
// list for it again after one.
uint32_t file_list_pause_count();
// The pause at the end of an area: stop sets the output's stopped flag,
// non-stop its non-stop flag; then a new page.
int16_t pause_after_area();
// Makes the list pause the output's page-full handler (on) or removes it.
void use_file_list_pause(bool on);
// The page-full handler itself.
int file_list_page_full(int16_t data);

// What the pause's T (tag), V (view), E (edit the queue) and D (download)
// keys run; the downloads lie above the listings, so the program's wiring
// installs them. Each member tells whether the key had an action; one
// without goes on as C does.
struct LISTPAUSEKEYS {
    bool (*tag_files)(int16_t area);
    bool (*view_file)(int16_t area);
    bool (*edit_queue)();
    bool (*download)();
};
// Until the wiring installs the keys: none has an action.
extern const LISTPAUSEKEYS LISTPAUSEKEYS_NONE;
// Replaces the whole table.
void install_list_pause_keys(const LISTPAUSEKEYS& keys);
