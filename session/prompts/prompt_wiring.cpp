// The seams of this module filled with the evaluator and the user variables
// of the users module, for install_prompt_hooks.
#include "session/prompts/prompt_wiring.h"

#include "session/prompts/prompt_hooks.h"
#include "session/runstate.h"
#include "session/sacs/sacs.h"
#include "session/users/user_vars.h"
#include "session/users/users.h"

namespace {

// Conditions of prompt texts are tested for the current user, never asking.
int evaluate_for_user(const char* condition) { return sacs_evaluate(condition, &run_state().session.user, 0, nullptr); }

int test_condition(const char* condition, int ask) { return sacs_test(condition, ask); }

void store_var(int var, int kind, int value) { set_var(var, kind, value); }

const char* var_code(const char* code, char* dest, size_t size)
{
    size_t pos = 0;
    format_var(code, &pos, dest, size);
    return code + pos;
}

uint32_t user_count()
{
    long n = count_users();
    return n < 0 ? 0 : static_cast<uint32_t>(n);
}

}  // namespace

void install_prompt_service_hooks()
{
    PROMPTHOOKS h{};
    h.sacs_evaluate = evaluate_for_user;
    h.sacs_test = test_condition;
    h.set_var = store_var;
    h.format_var = var_code;
    h.count_users = user_count;
    set_prompt_hooks(&h);
}
