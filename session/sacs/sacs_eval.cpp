// Evaluation of the reduced text (T F A and the operators).
#include "session/sacs/sacs.h"

namespace {

constexpr int ASK = 2;

struct EVAL {
    const char* t;
    size_t p;
    int depth;
    bool too_deep;
};

int group(EVAL& e);

bool starts_operand(char c) { return c == 'T' || c == 'F' || c == 'A' || c == '!' || c == '('; }

int negate(int v) { return v == ASK ? ASK : !v; }

// One operand at e.p (T, F, A, !operand, (group)); -1 when none starts here.
int operand(EVAL& e)
{
    char c = e.t[e.p];
    switch (c) {
    case 'T': ++e.p; return 1;
    case 'F': ++e.p; return 0;
    case 'A': ++e.p; return ASK;
    case '!':
    case '(': {
        if (++e.depth > SACS_MAX_DEPTH) {
            e.too_deep = true;
            return 0;
        }
        ++e.p;
        int v = 0;
        if (c == '!') {
            v = operand(e);
            v = v < 0 ? 0 : negate(v);
        } else {
            v = group(e);
            if (e.t[e.p] == ')') ++e.p;
        }
        --e.depth;
        return v;
    }
    default: return -1;
    }
}

// An operand with its trailing ' and the "ask counts as true" rule. A
// missing operand counts as false.
int single(EVAL& e)
{
    int v = operand(e);
    if (v < 0) return 0;
    if (e.t[e.p] == '\'') {
        v = negate(v);
        ++e.p;
    }
    return v == ASK ? 1 : v;
}

int or_chain(EVAL& e)
{
    int v = single(e);
    while (e.t[e.p] == '|' && !e.too_deep) {
        ++e.p;
        v |= single(e);
    }
    return v;
}

// Or-chains joined by & (written or implied) up to ')' or the end; an
// empty group is true.
int group(EVAL& e)
{
    int result = 1;
    while (!e.too_deep) {
        char c = e.t[e.p];
        if (c == 0 || c == ')') break;
        result &= or_chain(e);
        c = e.t[e.p];
        if (c == '&' || (c != 0 && c != ')' && !starts_operand(c)))
            ++e.p;  // the operator, or a stray ' or | that joins nothing
    }
    return result;
}

}  // namespace

int sacs_eval_reduced(const char* reduced)
{
    EVAL e{reduced, 0, 0, false};
    int v = group(e);  // a ')' without its '(' ends the expression
    return e.too_deep ? 0 : v;
}
