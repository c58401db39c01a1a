// A console program for the terminal tests: takes the host terminal as its
// keyboard and prints every key wait_event returns, one "KEY <code>" line
// each, until it gets the key q.
#include <cstdio>
#include <unistd.h>

#include "platform/input/host_console.h"
#include "platform/input/mouse.h"
#include "platform/input/wait_event.h"

int main()
{
    if (host_console_open(STDIN_FILENO, STDOUT_FILENO, 1) != 1) {
        fprintf(stderr, "key_probe: standard input is not a terminal\n");
        return 1;
    }
    mouse_init();
    printf("READY %d\n", int(getpid()));
    fflush(stdout);
    for (;;) {
        int key = wait_event();
        printf("KEY %d\n", key);
        fflush(stdout);
        if (key == 'q')
            break;
    }
    printf("DONE\n");
    fflush(stdout);
    return 0;
}
