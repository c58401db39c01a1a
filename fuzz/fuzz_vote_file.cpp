// A damaged voting question: the file from the input, then a vote, a
// change of vote, a new choice, a removed choice and a removed voter on it.
#include "extras/voting/vote_file.h"
#include "fuzz/fuzz_board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FUZZBOARD board;
    if (!board.put("Q.vte", data, size)) return 0;
    update_vote_file("C:\\Q.vte", "FUZZ", 1);
    update_vote_file("C:\\Q.vte", "fuzz", 2);
    update_vote_file("C:\\Q.vte", "new choice", -(VOTE_MAX_CHOICES + 1));
    update_vote_file("C:\\Q.vte", "", -1);
    update_vote_file("C:\\Q.vte", "FUZZ", 0);
    return 0;
}
