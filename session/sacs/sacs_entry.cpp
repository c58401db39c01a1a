/*
 * Offers the short ways into the SACS evaluator. An empty or null expression is granted before
 * evaluation, and the plain test takes its user from the run state. The co-sysop check runs the
 * configured expression under a flag, since that text can lead back to the same check. The post
 * ratio is separate arithmetic on the user record.
 */
#include <cstring>
#include <strings.h>

#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "session/sacs/sacs.h"
#include "session/sacs/sacs_input.h"
#include "store/records/runstate.h"

namespace {

// Set while the co-sysop SACS is being evaluated: an SS inside it counts
// as false instead of evaluating itself again without end.
bool in_cosysop = false;

void cosysop_text(char* out, size_t size)
{
    const CONFIG& c = run_state().config;
    get_text_field(out, size, c.cosysop_sacs, sizeof c.cosysop_sacs);
}

}  // namespace

int sacs_test_user(const char* sacs, const USERREC* user, int allow_input)
{
    if (!sacs || !sacs[0]) return 1;
    return sacs_evaluate(sacs, user, allow_input, nullptr);
}

int sacs_test(const char* sacs, int allow_input)
{
    return sacs_test_user(sacs, &run_state().session.user, allow_input);
}

int is_cosysop()
{
    // A nested call ends here with 0, so an expression that refers to itself stops after one
    // level.
    if (in_cosysop) return 0;
    char text[sizeof run_state().config.cosysop_sacs];
    cosysop_text(text, sizeof text);
    in_cosysop = true;
    int r = sacs_test(text, 0);
    in_cosysop = false;
    return r;
}

int sacs_cosysop_condition()
{
    char text[sizeof run_state().config.cosysop_sacs];
    cosysop_text(text, sizeof text);
    // A text that is only "ss", in either case, would come out false through the nested check, so
    // it is answered with 1 before any evaluation.
    if (strcasecmp(text, "ss") == 0) return 1;
    return is_cosysop();
}

uint16_t calc_post_ratio(const USERREC* user)
{
    uint64_t posts = user->posts, calls = user->calls;
    // Raising both avoids dividing by zero: 5 posts and 0 calls become 6 and 1, giving 600, while
    // 0 and 0 give 100.
    if (posts == 0 || calls == 0) {
        ++posts;
        ++calls;
    }
    uint64_t ratio = posts * 100 / calls;
    // Caps the value before narrowing: 700 posts in 1 call make 70000, which would wrap in 16 bits
    // and is returned as 65535.
    return ratio > 0xFFFF ? 0xFFFF : uint16_t(ratio);
}
