#include "messages/fidonode/fidonode.h"

#include "layouts/prompt_numbers.h"
#include "messages/fidomsg/fidomsg.h"
#include "messages/msgbase/msgbase.h"
#include "messages/nodelist/nodelist.h"
#include "messages/relink/relink.h"
#include "platform/context/run_records.h"
#include "session/paths/logs.h"
#include "session/prompts/prompt_output.h"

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
