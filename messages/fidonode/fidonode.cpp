#include "messages/fidonode/fidonode.h"

#include <string>

#include "layouts/prompt_numbers.h"
#include "platform/context/run_records.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/prompt_output.h"
#include "store/fidomsg/fidomsg.h"
#include "store/logs/logs.h"
#include "store/msgbase/msgbase.h"
#include "store/nodelist/nodelist.h"
#include "store/relink/relink.h"

namespace {

// The row the start-up checks name the file they are at.
constexpr unsigned CHECK_ROW = 12;

}  // namespace

// Names in the text come from files (a damaged nodelist.vlf among them):
// control characters other than CR and LF are shown as '?', so none of
// them reaches the terminal as a command.
void show_fido_text(const char* text)
{
    std::string shown = text;
    for (char& c : shown)
        if ((static_cast<unsigned char>(c) < 32 && c != '\r' && c != '\n') || c == 0x7F) c = '?';
    out_printf("%s", shown.c_str());
}

void show_nodelist_check_line(const char* text)
{
    goto_xy(1, CHECK_ROW);
    clear_eol();
    show_fido_text(text);
}

// The line is cleared past the text and the cursor left at its start, so
// the next one replaces it.
void show_fido_progress_line(const char* text)
{
    show_fido_text(text);
    out_printf("\x1b[K\r");
}

void node_export_fido_msgs() { export_fido_msgs(); }

void node_import_fido_msgs()
{
    FIDOIMPORTREPORT report;
    import_fido_msgs(&report);
    if (report.imported != 0 || report.refused != 0)
        log_caller("Imported %d stored messages, refused %d", report.imported, report.refused);
}

void node_check_nodelist() { check_nodelists(); }

int relink_replies_command(MENUCMD*)
{
    int16_t area = static_cast<int16_t>(run_session().msg_area);
    char name[32] = {};
    get_msg_area_name(name, area);
    print_prompt_fmt(PROMPT_RELINKING_REPLIES, "%s", name);
    relink_replies(area);
    return FEATURE_DONE;
}

int compile_nodelist_command(MENUCMD*)
{
    compile_nodelists();
    return FEATURE_DONE;
}
