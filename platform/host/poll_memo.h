// What the idle loop's last sleep learnt about its descriptors. The loop
// polls every descriptor it waits on; the checks that follow at once (the
// line looking for a caller, the wake pipe) would otherwise poll each one
// again to learn the same "nothing there". A descriptor the sleep found
// quiet counts as quiet for a moment after: anything that arrives later
// wakes the next sleep at once, so nothing waits longer than that moment.
#pragma once

#include <poll.h>

// Records what a real poll of these descriptors returned (r: its result).
void note_sleep_poll(const pollfd* fds, nfds_t count, int r);

// Whether the last sleep polled fd for input, saw nothing on it, and
// returned less than POLL_MEMO_NS ago. False when unknown: poll it then.
bool fd_known_quiet(int fd);

// Whether the last sleep, less than POLL_MEMO_NS ago, found input on fd: a
// look that is otherwise rationed may be made at once.
bool fd_known_ready(int fd);

// Forgets what the last sleep saw (a descriptor was closed or replaced).
void forget_sleep_poll();

inline constexpr long long POLL_MEMO_NS = 2'000'000;
