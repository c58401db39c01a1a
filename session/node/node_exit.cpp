/*
 * Undoes at process exit what start-up set up. The lock goes last, so that no second process can
 * start on this node while its temporary files, driver and log are still being dealt with.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/fileio/activity.h"
#include "platform/host/host_stream.h"
#include "platform/input/host_console.h"
#include "platform/modem/modem.h"
#include "platform/screen/render.h"
#include "platform/screen/window.h"
#include "platform/sound/tone_queue.h"
#include "session/node/node.h"
#include "session/node/node_line.h"
#include "session/node/node_lock.h"
#include "session/prompts/prompt_store.h"
#include "store/logs/stale_temps.h"
#include "store/records/runstate.h"

void exit_cleanup()
{
    remove_node_record_temps(1);
    free_prompts();
    tone_queue_stop();
    remove_node_driver();
    close_modem_log();
    release_node_lock();
}
