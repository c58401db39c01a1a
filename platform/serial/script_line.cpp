/*
 * Implements a line back end that lives in memory and plays a script, so a test can act as the far
 * side. Bytes the program writes are kept for the test to take and are also matched against the
 * script's expect steps; a match lets the following steps queue input or change signals. Tests can
 * also feed input, set signals, limit the room for output or break the line directly. Code that
 * changes the input must call sync_event afterwards, since the event descriptor is what wakes a
 * waiting poll().
 */
#include "platform/serial/script_line.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace {

enum STEPKIND : uint8_t { STEP_EXPECT, STEP_SEND, STEP_CARRIER, STEP_CTS };

struct STEP {
    STEPKIND kind;
    std::string text;
    bool on;
};

struct SCRIPTLINE {
    bool open = false;
    bool broken = false;
    int event_fd = -1;
    uint8_t in_signals = LINE_CTS | LINE_DSR;
    uint8_t out_signals = 0;
    uint32_t rate = 0;
    // Bytes still accepted for output; negative means no limit.
    int room = -1;
    std::string input;   // bytes still to deliver
    std::string output;  // bytes the program sent, not yet taken
    std::string seen;    // output not yet matched by an expect step
    std::vector<STEP> steps;
    size_t next_step = 0;
};

SCRIPTLINE* of(void* ctx) { return static_cast<SCRIPTLINE*>(ctx); }

// The event descriptor is readable exactly while input waits.
void sync_event(SCRIPTLINE* s)
{
    // Reading an eventfd resets its counter to zero, and being non-blocking it fails at once when
    // the counter is zero already. Draining before writing 1 keeps the counter at 0 or 1, however
    // often this runs.
    uint64_t v = 0;
    if (read(s->event_fd, &v, sizeof v) < 0) v = 0;
    if (!s->input.empty()) {
        v = 1;
        if (write(s->event_fd, &v, sizeof v) != sizeof v) s->broken = true;
    }
}

void run_steps(SCRIPTLINE* s)
{
    // Runs steps until an expect finds no match; it stays current and is tried again after the
    // next write. Send, carrier and cts steps complete at once, so several in a row take effect
    // together.
    while (s->next_step < s->steps.size()) {
        const STEP& st = s->steps[s->next_step];
        if (st.kind == STEP_EXPECT) {
            size_t at = s->seen.find(st.text);
            if (at == std::string::npos) return;
            // Drops everything through the match, so the next expect sees only later output. With
            // "ATZ\rATD" seen, expecting "ATZ\r" leaves "ATD".
            s->seen.erase(0, at + st.text.size());
        } else if (st.kind == STEP_SEND) {
            s->input += st.text;
        } else if (st.kind == STEP_CARRIER) {
            s->in_signals = st.on ? (s->in_signals | LINE_DCD) : (s->in_signals & ~LINE_DCD);
        } else {
            s->in_signals = st.on ? (s->in_signals | LINE_CTS) : (s->in_signals & ~LINE_CTS);
        }
        s->next_step++;
    }
}

int sl_open(void* ctx)
{
    of(ctx)->open = true;
    return 0;
}

void sl_close(void* ctx) { of(ctx)->open = false; }

int sl_read(void* ctx, uint8_t* buf, int count)
{
    SCRIPTLINE* s = of(ctx);
    if (s->broken) return -1;
    int n = static_cast<int>(std::min<size_t>(s->input.size(), static_cast<size_t>(count)));
    std::memcpy(buf, s->input.data(), static_cast<size_t>(n));
    s->input.erase(0, static_cast<size_t>(n));
    sync_event(s);
    return n;
}

int sl_write(void* ctx, const uint8_t* buf, int count)
{
    SCRIPTLINE* s = of(ctx);
    if (s->broken) return -1;
    int n = count;
    // Room is used up and not given back by taking output. With room 5, a write of 8 accepts 5 and
    // the next accepts 0, until set_script_room is called again.
    if (s->room >= 0) {
        n = std::min(n, s->room);
        s->room -= n;
    }
    s->output.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    s->seen.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    // The steps go first because a send step may add input, which sync_event must then announce.
    run_steps(s);
    sync_event(s);
    return n;
}

int sl_flush(void* ctx) { return of(ctx)->broken ? -1 : 0; }

uint8_t sl_get_signals(void* ctx) { return of(ctx)->in_signals; }

void sl_set_signals(void* ctx, uint8_t signals) { of(ctx)->out_signals = signals; }

int sl_set_rate(void* ctx, uint32_t rate)
{
    of(ctx)->rate = rate;
    return 0;
}

void sl_set_flow(void*, int) {}
void sl_set_break(void*, int) {}

void sl_prepare_wait(void* ctx, HOSTWAIT* wait, int)
{
    SCRIPTLINE* s = of(ctx);
    // The descriptor signals input only, so a wait for room to send is not woken by new room. The
    // timeout is left as the caller set it.
    wait->fd = s->event_fd;
    wait->events = POLLIN;
}

void sl_destroy(void* ctx)
{
    SCRIPTLINE* s = of(ctx);
    if (s->event_fd >= 0) close(s->event_fd);
    delete s;
}

const LINEOPS SCRIPT_OPS = {
    .open = sl_open,
    .close = sl_close,
    .read = sl_read,
    .write = sl_write,
    .flush = sl_flush,
    .get_signals = sl_get_signals,
    .set_signals = sl_set_signals,
    .set_rate = sl_set_rate,
    .set_flow = sl_set_flow,
    .set_break = sl_set_break,
    .prepare_wait = sl_prepare_wait,
    .destroy = sl_destroy,
};

// The address of the operations table tells whether ctx really is a SCRIPTLINE; other back ends
// and empty lines give null, which the public functions below check before touching any state.
SCRIPTLINE* script_of(LINE* line)
{
    if (line == nullptr || line->ops != &SCRIPT_OPS) return nullptr;
    return of(line->ctx);
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool unescape(const std::string& in, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < in.size(); i++) {
        if (in[i] != '\\') {
            *out += in[i];
            continue;
        }
        // A backslash at the very end has nothing to escape and makes the text invalid, as does an
        // unknown escape.
        if (++i >= in.size()) return false;
        char c = in[i];
        if (c == 'r')
            *out += '\r';
        else if (c == 'n')
            *out += '\n';
        else if (c == 't')
            *out += '\t';
        else if (c == '\\')
            *out += '\\';
        else if (c == 'x' && i + 2 < in.size() && hex_digit(in[i + 1]) >= 0 && hex_digit(in[i + 2]) >= 0) {
            *out += static_cast<char>(hex_digit(in[i + 1]) * 16 + hex_digit(in[i + 2]));
            // Skips the two hex digits: "\x41" gives 4 * 16 + 1 = 65, the letter A.
            i += 2;
        } else
            return false;
    }
    return true;
}

bool parse_on_off(const std::string& word, bool* on)
{
    if (word == "on")
        *on = true;
    else if (word == "off")
        *on = false;
    else
        return false;
    return true;
}

bool parse_step(const std::string& line, STEP* st)
{
    size_t sp = line.find(' ');
    std::string verb = line.substr(0, sp);
    // Only the first space separates, so further spaces and trailing ones belong to the text. This
    // also means "carrier on" must have exactly one space between its words and none after.
    std::string rest = sp == std::string::npos ? std::string() : line.substr(sp + 1);
    st->on = false;
    if (verb == "expect" || verb == "send") {
        st->kind = verb == "expect" ? STEP_EXPECT : STEP_SEND;
        // An empty text is refused; as an expect step it would match at once and wait for nothing.
        return unescape(rest, &st->text) && !st->text.empty();
    }
    if (verb == "carrier") {
        st->kind = STEP_CARRIER;
        return parse_on_off(rest, &st->on);
    }
    if (verb == "cts") {
        st->kind = STEP_CTS;
        return parse_on_off(rest, &st->on);
    }
    return false;
}

}  // namespace

LINE create_script_line()
{
    SCRIPTLINE* s = new SCRIPTLINE;
    s->event_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (s->event_fd < 0) {
        delete s;
        return LINE{};
    }
    return LINE{&SCRIPT_OPS, s};
}

int load_line_script(LINE* line, const char* script)
{
    SCRIPTLINE* s = script_of(line);
    if (s == nullptr || script == nullptr) return -1;
    std::vector<STEP> steps;
    const char* p = script;
    while (*p != '\0') {
        const char* end = std::strchr(p, '\n');
        std::string text = end ? std::string(p, end) : std::string(p);
        // Moves past the newline, or onto the terminator when the last line has none, which ends
        // the loop.
        p = end ? end + 1 : p + text.size();
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
        if (text.empty()) continue;
        STEP st{};
        if (!parse_step(text, &st)) return -1;
        steps.push_back(st);
    }
    // Reached only when every line has parsed, so a faulty script leaves the previous one running.
    // Input, signals and untaken output carry over; only the matching starts afresh.
    s->steps = steps;
    s->next_step = 0;
    s->seen.clear();
    // Steps ahead of the first expect take effect now, before the program has sent anything.
    run_steps(s);
    sync_event(s);
    return 0;
}

int line_script_done(LINE* line)
{
    SCRIPTLINE* s = script_of(line);
    // A line with no script loaded also counts as done, while one that is not a script line gives
    // 0.
    return s != nullptr && s->next_step >= s->steps.size() ? 1 : 0;
}

void feed_script_line(LINE* line, const void* bytes, int count)
{
    SCRIPTLINE* s = script_of(line);
    if (s == nullptr || count <= 0) return;
    s->input.append(static_cast<const char*>(bytes), static_cast<size_t>(count));
    sync_event(s);
}

void set_script_signals(LINE* line, uint8_t signals)
{
    if (SCRIPTLINE* s = script_of(line)) s->in_signals = signals;
}

int take_script_output(LINE* line, uint8_t* buf, int max)
{
    SCRIPTLINE* s = script_of(line);
    if (s == nullptr || max <= 0) return 0;
    // Takes from output alone. The expect steps match against their own copy, so the test may
    // collect output at any time without disturbing the script.
    int n = static_cast<int>(std::min<size_t>(s->output.size(), static_cast<size_t>(max)));
    std::memcpy(buf, s->output.data(), static_cast<size_t>(n));
    s->output.erase(0, static_cast<size_t>(n));
    return n;
}

uint8_t script_output_signals(LINE* line)
{
    SCRIPTLINE* s = script_of(line);
    return s != nullptr ? s->out_signals : 0;
}

uint32_t script_line_rate(LINE* line)
{
    SCRIPTLINE* s = script_of(line);
    return s != nullptr ? s->rate : 0;
}

void set_script_room(LINE* line, int bytes)
{
    if (SCRIPTLINE* s = script_of(line)) s->room = bytes;
}

void break_script_line(LINE* line)
{
    // From here on read, write and flush return -1, even if input is still queued.
    if (SCRIPTLINE* s = script_of(line)) s->broken = true;
}

bool is_script_line(const LINE* line) { return line != nullptr && line->ops == &SCRIPT_OPS; }
