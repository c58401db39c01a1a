// How much memory the program could still have: the allocator's free
// blocks plus the room the host leaves it (its address-space limit less
// what it holds, or without a limit the memory the host has free).
#pragma once

long host_free_memory();
