/*
 * Keeps the one installed FOSSIL entry point and sends requests through it: raise_fossil flushes
 * pending output, then calls the entry with its own driver pointer. A driver can hand the
 * registers on to dispatch_fossil_table, which picks a handler by function number. A small table
 * also turns text pointers into numeric handles and back.
 */
#include "platform/serial/fossil_driver.h"

#include "platform/context/console_link.h"

namespace {

FOSSILVECTOR vector{};

// Slots fill from the front and are not cleared, so the first null ends a search. With all 16
// taken, a new pointer gets handle 0.
constexpr int FAR_TEXT_SLOTS = 16;
const char* far_texts[FAR_TEXT_SLOTS];

}  // namespace

FOSSILVECTOR get_fossil_vector() { return vector; }

void set_fossil_vector(FOSSILVECTOR installed) { vector = installed; }

void raise_fossil(FOSSILREGS* regs)
{
    // Whatever the output engine holds for the caller goes first.
    console_link().flush_output();
    if (vector.entry == nullptr) {
        regs->ax = 0;
        regs->bx = 0;
        return;
    }
    vector.entry(vector.driver, regs);
}

void dispatch_fossil_table(const FOSSILTABLE* table, void* driver, FOSSILREGS* regs)
{
    uint8_t fn = fossil_ah(regs);
    if (fn >= FOSSIL_FUNCTION_COUNT || table->function[fn] == nullptr) {
        regs->ax = 0;
        regs->bx = 0;
        return;
    }
    table->function[fn](driver, regs);
}

// Handles are slot + 1; the same text always gets the same handle.
uint32_t make_far_text(const char* text)
{
    if (text == nullptr) return 0;
    for (int i = 0; i < FAR_TEXT_SLOTS; i++) {
        if (far_texts[i] == text) return static_cast<uint32_t>(i + 1);
        if (far_texts[i] == nullptr) {
            far_texts[i] = text;
            return static_cast<uint32_t>(i + 1);
        }
    }
    return 0;
}

const char* resolve_far_text(uint32_t handle)
{
    if (handle == 0 || handle > FAR_TEXT_SLOTS) return nullptr;
    return far_texts[handle - 1];
}
