// The benchmark's door: says "X" to the caller, waits for one key, writes
// the moment it ends (CLOCK_MONOTONIC nanoseconds) into the file its first
// argument names and exits.
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) return 99;
    if (write(1, "X", 1) != 1) return 98;
    char key = 0;
    if (read(0, &key, 1) != 1) return 97;
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    FILE* f = std::fopen(argv[1], "w");
    if (!f) return 96;
    std::fprintf(f, "%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
    return std::fclose(f) == 0 ? 0 : 95;
}
