/*
 * Tells the caller about an unbuilt feature and logs it; the logging also works alone.
 */
#include "session/paths/not_available.h"

#include "platform/terminal/terminal.h"
#include "store/logs/logs.h"

void report_not_available(const char* feature)
{
    out_printf("\n%s is not available yet.\n", feature);
    note_not_available(feature);
}

void note_not_available(const char* feature) { log_caller("%s is not available yet", feature); }
