// Packing message areas: deleted, aged, received-and-aged and surplus
// messages go; the rest are renumbered 1, 2, 3 ... with their texts back to
// back, their reply links, the users' last-read records and their
// attachment directories following them.
//
// A pack decides everything on a copy of the headers in memory, writes
// "%d.dtn", "%d.idn" and "%d.lrn", flushes them, and renames them into place
// (texts, last-read records, index) under the area's hold, so posts that
// come meanwhile wait and land in the packed area. A pack that fails or is
// cut short leaves the old area as it was, or is finished at the next hold.
#pragma once

#include <cstdint>

struct PACKSTATS {
    uint32_t kept;
    uint32_t removed;
    int rewritten;  // 1 when new files replaced the area's
};

// Packs one area ("forced": rewritten even when nothing goes). Waits first
// while the QWK door's msgbase.lok is held. MSG_OK, or a MSGRESULT (logged);
// on any failure the area stays as it was.
int pack_msg_area(int16_t area, int forced, PACKSTATS* stats = nullptr);

// The maintenance event: every "*.idx" of the message base directory, not
// forced, then the export list rebuilt. Refused with an error-log line when
// the message base drive is low on space.
void pack_msg_bases();

// Menu command 106: the caller's current message area, forced, then the
// export list rebuilt; the same refusal.
void pack_current_msg_area();

// Called with 1, 2, 3 ... at each point of a pack where the files on disk
// change (tests end the process there to check the recovery). Null: none.
using PACKSTEPHOOK = void (*)(int step);
void set_pack_step_hook(PACKSTEPHOOK hook);
