/*
 * Plays a Hayes modem behind the LINEOPS table. Written bytes go to a command buffer or, while
 * online, to from_program; replies and due caller bytes collect in out until h_read() hands them
 * over. Reading, writing and polling the signals each run check_escape() first, since the +++
 * escape depends on time and no timer drives it. The HAYESLINE belongs to the caller and must
 * outlive the line.
 */
#include "tests/platform/modem/hayes_line.h"

#include <cctype>

#include "platform/host/host_clock.h"

namespace {

HAYESLINE* as_hayes(void* ctx) { return static_cast<HAYESLINE*>(ctx); }

std::string upper(std::string s)
{
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void hang_up(HAYESLINE* h)
{
    h->connected = false;
    h->online = false;
    h->plus_count = 0;
}

void run_command(HAYESLINE* h)
{
    std::string cmd = upper(h->command);
    h->command.clear();
    if (cmd.rfind("AT", 0) != 0) return;
    // Logged before the mute check, so a test can count the tries that got no answer.
    h->commands.push_back(cmd);
    if (h->mute) return;
    if (cmd.find("E0") != std::string::npos) h->echo = false;
    if (cmd == "ATA") {
        h->connected = true;
        h->online = true;
        h->say("\r\n" + h->connect + "\r\n");
        return;
    }
    if (cmd.rfind("ATH", 0) == 0) hang_up(h);
    h->say("\r\nOK\r\n");
}

void command_byte(HAYESLINE* h, uint8_t b)
{
    // Echo comes before the command runs, so the CR precedes the reply and the echo of an ATE0
    // line is still complete.
    if (h->echo && !h->mute) h->out.push_back(b);
    if (b == '\r')
        run_command(h);
    else if (b >= 0x20)
        h->command.push_back(char(b));
}

void online_byte(HAYESLINE* h, uint8_t b)
{
    h->from_program.push_back(char(b));
    if (b == '+') {
        h->plus_count++;
        h->last_plus_ms = host_monotonic_ms();
    } else {
        h->plus_count = 0;
    }
}

// After "+++" and a second of silence the modem is back in command state
// (carrier stays up until ATH).
void check_escape(HAYESLINE* h)
{
    if (h->online && h->plus_count == 3 && host_monotonic_ms() - h->last_plus_ms >= 1000) {
        h->plus_count = 0;
        h->say("\r\nOK\r\n");
        h->online = false;
    }
}

int h_open(void*) { return 0; }
void h_close(void*) {}

int h_read(void* ctx, uint8_t* buf, int count)
{
    HAYESLINE* h = as_hayes(ctx);
    check_escape(h);
    int64_t now = host_monotonic_ms();
    // Due bytes are taken off the queue even in command state, where they are dropped: after the
    // escape the program does not see what the caller types.
    while (h->connected && !h->caller.empty() && h->caller.front().first <= now) {
        if (h->online) h->out.push_back(h->caller.front().second);
        h->caller.pop_front();
    }
    int n = 0;
    while (n < count && !h->out.empty()) {
        buf[n++] = h->out.front();
        h->out.pop_front();
    }
    return n;
}

int h_write(void* ctx, const uint8_t* buf, int count)
{
    HAYESLINE* h = as_hayes(ctx);
    for (int i = 0; i < count; i++) {
        // Checked for each byte: after +++ and a pause of 1650 ms, the A of ATH0 must already
        // count as a command.
        check_escape(h);
        if (h->online) {
            online_byte(h, buf[i]);
        } else {
            command_byte(h, buf[i]);
        }
    }
    return count;
}

int h_flush(void*) { return 0; }

uint8_t h_get_signals(void* ctx)
{
    HAYESLINE* h = as_hayes(ctx);
    check_escape(h);
    return uint8_t(LINE_DSR | (h->cts ? LINE_CTS : 0) | (h->connected ? LINE_DCD : 0));
}

void h_set_signals(void* ctx, uint8_t s)
{
    HAYESLINE* h = as_hayes(ctx);
    bool dtr_was = (h->held & LINE_DTR) != 0;
    h->held = uint8_t(s & (LINE_DTR | LINE_RTS));
    // Only a fall of DTR hangs up; setting signals with DTR already low changes no connection.
    if (dtr_was && !(s & LINE_DTR)) hang_up(h);
}

int h_set_rate(void*, uint32_t) { return 0; }
void h_set_flow(void*, int) {}
void h_set_break(void*, int) {}
void h_prepare_wait(void*, HOSTWAIT*, int) {}
void h_destroy(void*) {}

const LINEOPS HAYES_OPS = {h_open,        h_close,    h_read,     h_write,     h_flush,        h_get_signals,
                           h_set_signals, h_set_rate, h_set_flow, h_set_break, h_prepare_wait, h_destroy};

}  // namespace

LINE make_hayes_line(HAYESLINE* h) { return LINE{&HAYES_OPS, h}; }
