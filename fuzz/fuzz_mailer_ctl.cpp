// A damaged mailer.ctl: its first input byte is the errorlevel the mailer
// ends with, the rest the file. The mailer and the commands of its lines
// are not run (a stand-in runner answers).
#include "fuzz/fuzz_board.h"
#include "fuzz/fuzz_clock.h"
#include "session/events/mailer.h"
#include "session/providers/program_runner.h"

namespace {

int level = 0;

int stand_in(const char*, int) { return level; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FUZZBOARD board;
    start_fuzz_clock();
    install_program_runner({.run_command = stand_in});
    if (size < 1) return 0;
    level = data[0];
    if (!board.put("mailer.ctl", data + 1, size - 1)) return 0;
    int32_t start = 0;
    run_mailer(&start);
    return 0;
}
