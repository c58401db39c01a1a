/*
 * Lets a TESTLINE act as a serial line by filling a LINEOPS table with functions that work on it.
 * Reads take from the queue that feed() fills, and writes append to the output text. The LINE
 * keeps a pointer to the test's object, which must outlive it.
 */
#include "tests/platform/uart/test_line.h"

namespace {

TESTLINE* as_test(void* ctx) { return static_cast<TESTLINE*>(ctx); }

int t_open(void*) { return 0; }
void t_close(void*) {}

int t_read(void* ctx, uint8_t* buf, int count)
{
    TESTLINE* t = as_test(ctx);
    if (t->broken) return -1;
    // While RTS is low the bytes stay queued and are not lost. 0 means nothing for now, -1 a
    // failed line.
    if (t->honours_rts && !(t->held & LINE_RTS)) return 0;
    int n = 0;
    while (n < count && !t->input.empty()) {
        buf[n++] = t->input.front();
        t->input.pop_front();
    }
    return n;
}

int t_write(void* ctx, const uint8_t* buf, int count)
{
    TESTLINE* t = as_test(ctx);
    if (t->broken) return -1;
    // With room for 3, a write of 5 takes 3 and the next one takes 0. A negative room sets no
    // limit.
    if (t->room >= 0 && count > t->room) count = t->room;
    if (t->room >= 0) t->room -= count;
    t->output.append(reinterpret_cast<const char*>(buf), size_t(count));
    return count;
}

int t_flush(void*) { return 0; }
uint8_t t_get_signals(void* ctx) { return as_test(ctx)->signals; }

void t_set_signals(void* ctx, uint8_t s)
{
    TESTLINE* t = as_test(ctx);
    // Both tests compare with the old state, so they must come before held is replaced. Setting
    // the same state again counts as no change.
    if ((t->held & LINE_RTS) && !(s & LINE_RTS)) t->rts_drops++;
    if (!(t->held & LINE_RTS) && (s & LINE_RTS)) t->rts_raises++;
    t->held = s;
    if (t->on_signals) t->on_signals(s);
}

int t_set_rate(void* ctx, uint32_t rate)
{
    as_test(ctx)->rate = rate;
    return 0;
}

void t_set_flow(void*, int) {}
void t_set_break(void*, int) {}
void t_prepare_wait(void*, HOSTWAIT*, int) {}
void t_destroy(void* ctx) { as_test(ctx)->destroyed = true; }

const LINEOPS TEST_OPS = {t_open,        t_close,    t_read,     t_write,     t_flush,        t_get_signals,
                          t_set_signals, t_set_rate, t_set_flow, t_set_break, t_prepare_wait, t_destroy};

}  // namespace

LINE make_test_line(TESTLINE* t) { return LINE{&TEST_OPS, t}; }

void feed(TESTLINE* t, const std::string& bytes)
{
    for (char c : bytes) t->input.push_back(uint8_t(c));
}
