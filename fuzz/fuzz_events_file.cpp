// A damaged events.dat: every record's next and last occurrence at a few
// times, the logon windows and the start-up clean-up of down marks. No
// event is run (its command, errorlevel or menu command would come from the
// input).
#include "fuzz/fuzz_board.h"
#include "fuzz/fuzz_clock.h"
#include "session/events/event_times.h"
#include "session/events/events_file.h"
#include "session/events/scheduler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FUZZBOARD board;
    start_fuzz_clock();
    if (!board.put("events.dat", data, size)) return 0;
    board.state().node_number = 2;
    EVENTSFILE file;
    if (open_events_file(file, "rb")) {
        EVENTREC e{};
        for (int i = 0; i < file.count && read_event(file, i, e); i++) {
            for (time_t now : {time_t(0), time_t(951782400), time_t(1800000000), time_t(e.last_run)}) {
                next_event_time(e, now);
                prev_event_time(e, now);
            }
        }
        close_events_file(file);
    }
    check_logon_events(0);
    check_logon_events(1);
    clear_event_down_marks();
    return 0;
}
