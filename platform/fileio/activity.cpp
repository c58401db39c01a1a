/*
 * Keeps two pieces of per-run state: the activity code in RUNOPTS and a stack low-water mark that
 * update_stack_mark can only lower. set_activity stores a code and passes it to the session link,
 * unless may_record refuses it, in which case it is neither stored nor published. On node 0 a code
 * is stored but not published.
 */
#include "platform/fileio/activity.h"

#include "platform/context/run_records.h"
#include "platform/context/session_link.h"

#include <cstdint>

namespace {

constexpr uint16_t NO_MARK = 0xFFFF;
constexpr uint16_t MARK_TOP = 0xFFFE;

uint16_t stack_mark = NO_MARK;
uintptr_t stack_base = 0;  // address the depth is measured from

bool may_record(int16_t current, int16_t code)
{
    // At ACT_NEW_USER (8), for instance, ACT_MENU (108) is refused while ACT_CHAT (109) passes.
    return current > ACT_NEW_USER || current == ACT_LOGON || code < ACT_MENU_PROMPT || code == ACT_CHAT;
}

uintptr_t stack_pointer() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

}  // namespace

void set_activity(int16_t code, uint16_t going_down_state)
{
    RUNOPTS& options = run_options();
    if (!may_record(options.activity, code)) return;
    options.activity = code;
    if (run_node_number() == 0) return;
    if (code == ACT_GOING_DOWN) {
        char text[2] = {char(going_down_state), 0};
        session_link().set_node_status(code, text);
    } else {
        session_link().set_node_status(code, nullptr);
    }
}

int16_t get_activity() { return run_options().activity; }

uint16_t get_stack_mark(int keep)
{
    if (keep == 0) {
        stack_mark = NO_MARK;
        stack_base = stack_pointer();
    }
    return stack_mark;
}

void update_stack_mark()
{
    uintptr_t sp = stack_pointer();
    // The base follows the highest address seen, so the subtraction cannot wrap. A depth of 0x100
    // bytes gives the mark 0xFEFE.
    if (stack_base == 0 || sp > stack_base) stack_base = sp;
    uintptr_t depth = stack_base - sp;
    uint16_t mark = depth >= MARK_TOP ? 0 : uint16_t(MARK_TOP - depth);
    if (mark < stack_mark) stack_mark = mark;
}
