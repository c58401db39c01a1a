#include "store/users/user_password.h"
#include "store/users/users.h"

namespace {

// Sets pw_failures of the record at index to what count makes of it. The
// rest of the record is left as it is on disk: only this field changes.
int update_failures(long index, USERREC* rec, uint16_t (*count)(uint16_t))
{
    if (index < 0) return -1;
    RECFILE uf;
    if (open_user_file(&uf, "r+b") != REC_OK) return -1;
    USERREC stored;
    int r = recfile_read(&uf, index, &stored);
    if (r == REC_OK && stored.user_number != rec->user_number) r = REC_NOT_FOUND;
    if (r == REC_OK) {
        stored.pw_failures = count(stored.pw_failures);
        r = recfile_write(&uf, index, &stored);
    }
    int closed = recfile_close(&uf);
    if (r != REC_OK || closed != REC_OK) return -1;
    rec->pw_failures = stored.pw_failures;
    return rec->pw_failures;
}

uint16_t one_more(uint16_t n) { return n == UINT16_MAX ? n : static_cast<uint16_t>(n + 1); }
uint16_t none(uint16_t) { return 0; }

}  // namespace

int note_password_failure(long index, USERREC* rec) { return update_failures(index, rec, one_more); }

int clear_password_failures(long index, USERREC* rec)
{
    if (rec->pw_failures == 0) return 0;
    return update_failures(index, rec, none);
}
