// lrzsz's sz and rz as the far end of a transfer: started on a pipe pair,
// their files hashed, and a relay that flips bits between the two ends.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

struct ZMPEER {
    pid_t pid = -1;
    int to_peer = -1;    // what we write reaches the peer's standard input
    int from_peer = -1;  // the peer's standard output
};

// Starts argv in cwd with its standard error in err_path. pid -1 on failure.
inline ZMPEER spawn_zmodem_peer(const std::vector<std::string>& argv, const std::string& cwd,
                                const std::string& err_path)
{
    ZMPEER p;
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return p;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return p;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) dup2(err, 2);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        return p;
    }
    p.pid = pid;
    p.to_peer = in[1];
    p.from_peer = out[0];
    return p;
}

// The peer's exit status (0..255), -1 when it ended by a signal or did not
// end within the deadline (it is then killed).
inline int wait_zmodem_peer(ZMPEER& p, std::chrono::seconds deadline = std::chrono::seconds(60))
{
    if (p.to_peer >= 0) close(p.to_peer);
    if (p.from_peer >= 0) close(p.from_peer);
    p.to_peer = p.from_peer = -1;
    if (p.pid < 0) return -1;
    auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(p.pid, &status, WNOHANG);
        if (r == p.pid) break;
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() >= end) {
            kill(p.pid, SIGKILL);
            waitpid(p.pid, &status, 0);
            p.pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    p.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// SHA-256 of a file as hex; empty when it cannot be read.
inline std::string sha256_of_file(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return "";
    if (sodium_init() < 0) {
        fclose(f);
        return "";
    }
    crypto_hash_sha256_state st;
    crypto_hash_sha256_init(&st);
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) crypto_hash_sha256_update(&st, buf, n);
    fclose(f);
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&st, out);
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, out, sizeof out);
    return hex;
}

// Writes a file of n bytes: random from the seed, or (all_bytes) 0x00..0xFF
// repeated.
inline bool write_test_file(const std::string& path, size_t n, uint32_t seed, bool all_bytes = false)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::mt19937 rng(seed);
    std::vector<unsigned char> data(n);
    for (size_t i = 0; i < n; ++i)
        data[i] = all_bytes ? static_cast<unsigned char>(i) : static_cast<unsigned char>(rng());
    bool ok = n == 0 || fwrite(data.data(), 1, n, f) == n;
    return fclose(f) == 0 && ok;
}

// The sizes every transfer test sends: empty, one byte, around one data
// subpacket, 1 MiB of random bytes, and every byte value repeated (all the
// escapes).
struct ZMTESTFILE {
    const char* name;
    size_t size;
    bool all_bytes;
};
inline constexpr ZMTESTFILE ZM_TEST_FILES[] = {
    {"zero.bin", 0, false},
    {"one.bin", 1, false},
    {"k1023.bin", 1023, false},
    {"k1024.bin", 1024, false},
    {"k1025.bin", 1025, false},
    {"mib.bin", 1 << 20, false},
    {"allbytes.bin", 256 * 1031, true},
};

// Every file of ZM_TEST_FILES in dir; false when one could not be written.
inline bool write_test_files(const std::string& dir)
{
    uint32_t seed = 1;
    for (const ZMTESTFILE& f : ZM_TEST_FILES)
        if (!write_test_file(dir + "/" + f.name, f.size, seed++, f.all_bytes)) return false;
    return true;
}

// A name as our receiver stores it.
inline std::string upper_name(std::string s)
{
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

// Copies bytes between two descriptors in both directions, flipping one bit
// of every `every` bytes (0: none) at a random place, until both sides end.
// The relay holds as little in flight as a serial line does: with 64 KiB
// pipes on each side a slowed-down receiver that asks for a retry has to
// read past well over 100 KiB of stale data before the sender's answer,
// more than lrzsz's error budget allows, and the noisy-line tests then
// failed on how busy the machine was.
class ZMFLIPRELAY {
public:
    ZMFLIPRELAY(int a_in, int a_out, int b_in, int b_out, size_t every, uint32_t seed)
    {
        for (int fd : {a_in, a_out, b_in, b_out}) fcntl(fd, F_SETPIPE_SZ, LINE_BUFFER);
        there = std::thread([=, this] { pump(a_in, b_out, every, seed); });
        back = std::thread([=, this] { pump(b_in, a_out, every, seed + 1); });
    }
    ~ZMFLIPRELAY()
    {
        there.join();
        back.join();
    }
    std::atomic<size_t> flipped{0};

private:
    void pump(int from, int to, size_t every, uint32_t seed)
    {
        std::mt19937 rng(seed);
        size_t next = every ? rng() % every + 1 : 0;
        unsigned char buf[LINE_BUFFER];
        for (;;) {
            ssize_t n = read(from, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t i = 0; every && i < n; ++i) {
                if (--next == 0) {
                    buf[i] ^= static_cast<unsigned char>(1u << (rng() % 8));
                    ++flipped;
                    next = rng() % every + 1;
                }
            }
            ssize_t done = 0;
            while (done < n) {
                ssize_t w = write(to, buf + done, static_cast<size_t>(n - done));
                if (w <= 0) goto end;
                done += w;
            }
        }
    end:
        close(from);
        close(to);
    }
    static constexpr int LINE_BUFFER = 4096;
    std::thread there, back;
};
