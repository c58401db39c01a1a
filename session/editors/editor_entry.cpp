/*
 * Logs a sysop editor's opening; tests the waiting state before set_activity overwrites it.
 */
#include "session/editors/editor_entry.h"

#include "platform/fileio/activity.h"
#include "store/logs/logs.h"

void begin_editor(const char* name, int16_t activity)
{
    if (get_activity() == ACT_WAITING) log_caller("%s", "");
    set_activity(activity);
    log_caller("Entered %s editor", name);
}
