// A program that starts the way the main program does: it first looks for a
// copy of itself swapped out above it and refuses to run below one.
#include "platform/swap/resident_copy.h"

#include <cstdio>

int main()
{
    if (find_resident_copy()) {
        fputs("Velnor is already running. Type 'EXIT' to return.\n", stdout);
        return 0;
    }
    fputs("started\n", stdout);
    return 0;
}
