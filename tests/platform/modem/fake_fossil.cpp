/*
 * Answers FOSSIL calls from the fields of a FAKEFOSSIL: fake_entry() logs the call, then picks the
 * reply by the function number in AH. The test fills rx and reads sent or calls;
 * install_fake_fossil() must run before the program makes a call, and the double must stay alive
 * until remove_fake_fossil().
 */
#include "tests/platform/modem/fake_fossil.h"

#include <cstring>

namespace {

void fake_entry(void* driver, FOSSILREGS* r)
{
    FAKEFOSSIL* f = static_cast<FAKEFOSSIL*>(driver);
    uint8_t fn = fossil_ah(r);
    uint8_t al = fossil_al(r);
    f->calls.push_back(FOSSILCALL{f->clock ? f->clock->monotonic : 0, fn, al});
    // Worked out before the function runs, so bytes that on_send queues are not yet shown as ready
    // in the status of that send.
    uint16_t status = uint16_t(FOSSIL_ST_ALWAYS | FOSSIL_ST_TX_ROOM | FOSSIL_ST_TX_EMPTY |
                               (f->carrier ? FOSSIL_ST_DCD : 0) | (f->rx.empty() ? 0 : FOSSIL_ST_RX_READY));
    switch (fn) {
    case 0x01:
        f->sent.push_back(char(al));
        if (f->on_send) f->on_send(f, al);
        r->ax = status;
        break;
    case 0x02:
        r->ax = 0;
        if (!f->rx.empty()) {
            r->ax = f->rx.front();
            f->rx.pop_front();
        }
        break;
    case 0x03:
    case 0x00: r->ax = status; break;
    case 0x04:
        r->ax = FOSSIL_SIGNATURE;
        r->bx = 0x051B;
        break;
    case 0x0A: f->rx.clear(); break;
    case 0x1B: {
        FOSSILINFO info{};
        info.size = 19;
        info.tx_size = f->tx_size;
        info.tx_free = uint16_t(f->tx_size - f->tx_queued);
        std::memcpy(r->es_di, &info, sizeof info);
        r->ax = 19;
        break;
    }
    default: break;
    }
}

}  // namespace

std::vector<FOSSILCALL> FAKEFOSSIL::of(uint8_t function) const
{
    std::vector<FOSSILCALL> out;
    for (const FOSSILCALL& c : calls)
        if (c.function == function) out.push_back(c);
    return out;
}

void install_fake_fossil(FAKEFOSSIL* f) { set_fossil_vector(FOSSILVECTOR{fake_entry, nullptr, nullptr, f}); }

void remove_fake_fossil() { set_fossil_vector(FOSSILVECTOR{}); }
