// The caller's key decoder (ANSI cursor keys, telnet CR NUL, ESC alone) on
// bytes from the line: every key it gives is a byte or a known key code,
// and it never reads past what came.
#include <cstdlib>

#include "platform/terminal/remote_keys.h"

namespace {

struct INPUT {
    const uint8_t* data;
    size_t size;
    size_t at;
};

int waiting(void* ctx)
{
    INPUT* in = static_cast<INPUT*>(ctx);
    return in->at < in->size;
}

uint8_t take(void* ctx)
{
    INPUT* in = static_cast<INPUT*>(ctx);
    if (in->at >= in->size) std::abort();
    return in->data[in->at++];
}

int peek(void* ctx)
{
    INPUT* in = static_cast<INPUT*>(ctx);
    return in->at < in->size ? in->data[in->at] : -1;
}

void pause(void*, int) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    INPUT in{data, size, 0};
    REMOTELINE line{.byte_waiting = waiting, .recv_byte = take, .peek_byte = peek, .pause_ms = pause, .ctx = &in};
    REMOTEKEYSTATE state{};
    while (in.at < in.size) {
        size_t before = in.at;
        int key = decode_remote_key(take(&in), line, state);
        if (key > 0xFFFF) std::abort();
        if (in.at <= before) std::abort();
    }
    return 0;
}
