// The reply-chain steps over any store of headers: the headers of a held
// area's file, or packing's copy of them in memory. A store gives
//   MSGHDR* find(uint16_t number)   the header of that number, or null
//   void put(MSGHDR* header)        the header found was changed
//   uint32_t count()                the number of headers (bounds each walk)
// Only headers that were found are ever written, so a missing number never
// writes anywhere (least of all over the area record).
#pragma once

#include <cstdint>

#include "layouts/msgbase.h"

template <typename STORE>
void link_reply_in(STORE& store, uint16_t answered, MSGHDR* fresh)
{
    MSGHDR* a = store.find(answered);
    if (a == nullptr) return;
    if (a->first_reply == 0) {
        a->first_reply = fresh->number;
        store.put(a);
        fresh->reply_to = answered;
        return;
    }
    uint16_t at = a->first_reply;
    for (uint32_t steps = 0; steps <= store.count(); steps++) {
        MSGHDR* h = store.find(at);
        if (h == nullptr) return;
        if (h->next_reply == 0 || h->next_reply == fresh->number) {
            h->next_reply = fresh->number;
            uint16_t last = h->number;
            store.put(h);
            fresh->reply_to = last;
            return;
        }
        at = h->next_reply;
    }
}

template <typename STORE>
void unlink_reply_in(STORE& store, const MSGHDR* gone)
{
    const uint16_t number = gone->number, first = gone->first_reply, back = gone->reply_to, next = gone->next_reply;
    if (first != 0 && first != number) {
        if (MSGHDR* r = store.find(first)) {
            r->reply_to = 0;
            store.put(r);
        }
    }
    if (back != 0 && back != number) {
        if (MSGHDR* p = store.find(back)) {
            if (p->next_reply == number)
                p->next_reply = next;
            else
                p->first_reply = next;
            store.put(p);
        }
    }
    if (next != 0 && next != number) {
        if (MSGHDR* n = store.find(next)) {
            n->reply_to = back;
            store.put(n);
        }
    }
}
