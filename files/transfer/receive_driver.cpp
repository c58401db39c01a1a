// Entry point of the receive driver; the transfer engines install the
// driver here.
#include "files/transfer/transfer.h"

namespace {

TRANSFERENGINE g_engine = {};

}  // namespace

void install_transfer_engine(const TRANSFERENGINE* engine)
{
    g_engine = engine != nullptr ? *engine : TRANSFERENGINE{};
}

void receive_internal(RECVFILE** list, int16_t type, const char* path, const char* prompt_text)
{
    if (g_engine.receive_internal) g_engine.receive_internal(list, type, path, prompt_text);
}
