// The reader of PROMPTS.TXT (numbered and named prompts, their heads and
// continuation lines), then every prompt number looked up in what loaded.
#include "fuzz/fuzz_board.h"
#include "session/prompts/prompt_output.h"
#include "session/prompts/prompt_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FUZZBOARD board;
    if (!board.put("PROMPTS.TXT", data, size)) return 0;
    if (load_prompts_from("C:\\PROMPTS.TXT") != PROMPTLOAD_OK) return 0;
    char head[PROMPT_LINE_SIZE];
    for (uint16_t n = 0; n < 64; ++n) get_prompt_head(n, head);
    uint16_t number = 0;
    find_prompt_name("top", &number);
    return 0;
}
