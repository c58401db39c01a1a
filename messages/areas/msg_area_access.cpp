/*
 * Answers the session's questions about message areas: who sponsors one, what it is called, which
 * menu screen it has and what it announces. Each function reads the area record or path it needs
 * afresh; the state kept between calls is the sponsor depth, which stops a sponsor test from
 * running inside another.
 */
#include "messages/areas/msg_area_access.h"

#include <cstdio>
#include <string>

#include "layouts/text_field.h"
#include "session/dispatch/dispatch.h"
#include "session/prompts/display_files.h"
#include "session/prompts/paging.h"
#include "session/sacs/sacs.h"
#include "store/msgbase/msgbase.h"
#include "store/msgbase/packing.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr size_t SCREEN_NAME_SIZE = 82;

// Depth of sponsor tests in progress: a Sponsor SACS that names the sponsor
// condition would otherwise test itself without end.
int sponsor_depth = 0;

}  // namespace

int is_msg_area_sponsor(const USERREC* user, int area)
{
    if (area < 0) area = run_state().session.msg_area;
    if (area > MSG_AREA_MAX || sponsor_depth > 0) return 0;
    MSGAREA a;
    if (read_msg_area(&a, static_cast<int16_t>(area)) != 0) return 0;
    // The count must drop again straight after the test, or each later sponsor test would answer
    // 0.
    ++sponsor_depth;
    int passed = sacs_test_user(a.sponsor_sacs, user ? user : &run_state().session.user, 0);
    --sponsor_depth;
    return passed ? 1 : 0;
}

void get_current_msg_area_name(char* dest, size_t size)
{
    if (size == 0) return;
    dest[0] = '\0';
    // Sized like the record's name field, so the name fits whole and is cut to dest afterwards.
    char name[sizeof MSGAREA{}.name] = "";
    get_msg_area_name(name, static_cast<int16_t>(run_state().session.msg_area));
    snprintf(dest, size, "%s", name);
}

void get_msg_menu_name(int area, char* out)
{
    char name[16];
    snprintf(name, sizeof name, "marea%d", area);
    // For area 7 this tries "marea7"; if no such screen is found, out is overwritten with the
    // "msgbase" path.
    if (make_path(out, SCREEN_NAME_SIZE, name, DIR_SCREENS) == 0 && probe_display_file(out) != 0) return;
    if (make_path(out, SCREEN_NAME_SIZE, "msgbase", DIR_SCREENS) != 0) out[0] = '\0';
}

void show_area_announcement(int area)
{
    if (area < 0 || area > MSG_AREA_MAX) return;
    MSGAREAHOLD view;
    if (view_msg_area(&view, static_cast<int16_t>(area)) != MSG_OK) return;
    MSGHDR h;
    std::string text;
    bool found = view.record.announce_number != 0 && find_msg_header(&view, view.record.announce_number, &h) != 0 &&
                 read_msg_text(&view, &h, &text) == MSG_OK;
    // The text is already in memory, so the area is released before display and is not held while
    // the caller reads.
    release_msg_area(&view);
    if (!found) return;
    // The closing zero byte counts towards the stream's size, so even an empty text gives a buffer
    // of one byte.
    text += '\0';
    FILE* stream = fmemopen(text.data(), text.size(), "rb");
    if (!stream) return;
    print_msg_text(stream, MSGTEXT_MESSAGE);
    fclose(stream);
    pause_prompt(0);
}

int pack_msg_area_command(MENUCMD*)
{
    pack_current_msg_area();
    return FEATURE_DONE;
}
