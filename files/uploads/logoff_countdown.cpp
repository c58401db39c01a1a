// The countdown after a transfer that ends with the caller logged off.
#include <cstdint>
#include <string>

#include "files/uploads/uploads.h"
#include "layouts/prompt_numbers.h"
#include "platform/host/host_clock.h"
#include "platform/terminal/remote_keys.h"
#include "platform/terminal/terminal.h"
#include "session/logon/logon.h"
#include "session/prompts/prompt_output.h"
#include "store/records/runstate.h"

namespace {

constexpr int64_t COUNTDOWN_MS = 10000;
constexpr int32_t KEY_POLL_MS = 50;
constexpr uint16_t CALL_ENDED = 0xFFFF;
constexpr uint16_t CONSOLE_KEY = 0x200;

}  // namespace

void auto_logoff_countdown()
{
    int64_t end = host_monotonic_ms() + COUNTDOWN_MS;
    out_printf("\n");
    for (;;) {
        int64_t now = host_monotonic_ms();
        if (now >= end) break;
        auto left = static_cast<unsigned>((end - now + 999) / 1000);
        out_printf("\r");
        // The shipped prompt names its value as "/DATA0": it is given as
        // data item 0.
        std::string seconds = std::to_string(left);
        const char* items[] = {seconds.c_str()};
        print_prompt_data(PROMPT_AUTO_LOGOFF, 1, items);
        // Keys are looked at until the next whole second is due.
        int64_t second = end - static_cast<int64_t>(left - 1) * 1000;
        while (host_monotonic_ms() < second) {
            if (run_state().session.logged_off) return;
            uint16_t key = get_key(1);
            if (key == CALL_ENDED) return;
            // Keys typed at the console carry CONSOLE_KEY; they count alike.
            uint16_t k = static_cast<uint16_t>(key & ~CONSOLE_KEY);
            if (k == '!') {
                end = 0;
                break;
            }
            if (k == KEY_ESC) return;
            if (key == 0) host_sleep_ms(KEY_POLL_MS);
        }
        if (end == 0) break;
    }
    print_prompt(PROMPT_AUTO_LOGOFFED);
    logoff_command("");
}
