// WAV file and player-pipe sinks.
#include "platform/sound/audio_sink.h"

#include "platform/host/host_error.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The one sink of the program. fd stays -1 until a write opens it, so choosing a setting creates
// no file and starts no player.
struct SINK {
    bool setting_read = false;
    int kind = AUDIOSINK_NONE;
    std::string target;  // WAV path, or the player's words
    int fd = -1;
    pid_t player = -1;
    AUDIOFORMAT format{};
    uint32_t data_bytes = 0;
};

SINK sink;
// Players whose pipe is closed but which may still be running. They are collected later, so
// closing the sink does not wait for them to finish.
std::vector<pid_t> finished_players;

void put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
// The header's numbers are little-endian whatever the host: 0x12345678 is stored as 78 56 34 12.
void put32(uint8_t* p, uint32_t v)
{
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}

void make_wav_header(const AUDIOFORMAT& f, uint32_t data_bytes, uint8_t h[44])
{
    // Bytes per frame: 16-bit stereo gives 4, and at a rate of 44100 the header then states 176400
    // bytes per second.
    uint16_t align = uint16_t(f.channels * (f.bits / 8));
    memcpy(h, "RIFF", 4);
    // All ones marks a length not known in advance, as for a pipe. Adding 36 to it would wrap
    // round to 35.
    put32(h + 4, data_bytes == 0xFFFFFFFFu ? data_bytes : 36 + data_bytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, f.channels);
    put32(h + 24, f.rate);
    put32(h + 28, f.rate * align);
    put16(h + 32, align);
    put16(h + 34, f.bits);
    memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
}

void reap_players()
{
    for (size_t i = 0; i < finished_players.size();) {
        int status;
        // Zero means still running. A pid or an error both end the entry, and i stays put because
        // erase moves the next entry into its place.
        if (waitpid(finished_players[i], &status, WNOHANG) != 0)
            finished_players.erase(finished_players.begin() + long(i));
        else
            ++i;
    }
}

void apply_setting(const std::string& s)
{
    sink.setting_read = true;
    sink.target.clear();
    if (s.empty() || s == "none")
        sink.kind = AUDIOSINK_NONE;
    else if (s[0] == '|')
        sink.kind = AUDIOSINK_PLAYER, sink.target = s.substr(1);
    else
        sink.kind = AUDIOSINK_WAV, sink.target = s;
}

void read_setting()
{
    // The environment is consulted on first use and not again; a setting passed to set_audio_sink
    // sets the same flag and so takes its place.
    if (sink.setting_read) return;
    const char* v = getenv("VLNR_AUDIO");
    apply_setting(v ? v : "");
}

std::vector<std::string> split_words(const std::string& s)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

int start_player()
{
    std::vector<std::string> words = split_words(sink.target);
    if (words.empty()) return -1;
    int p[2];
    // Close-on-exec keeps the write end out of the player, which would otherwise hold its own pipe
    // open and never see end of input. The copy made on descriptor 0 does not carry the flag and
    // stays open as its standard input.
    if (pipe2(p, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, p[0], 0);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid;
    int r = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(p[0]);
    if (r != 0) {
        close(p[1]);
        record_host_error_code(r, "posix_spawnp", argv[0], "audio player");
        return -1;
    }
    // Keeps a slow player from stalling the caller: a full pipe fails with EAGAIN, and
    // write_player then drops the block and reports success.
    fcntl(p[1], F_SETFL, O_NONBLOCK);
    sink.player = pid;
    return p[1];
}

// Writes without being ended by SIGPIPE when the player has gone.
ssize_t write_quietly(int fd, const void* buf, size_t len)
{
    sigset_t pipe_set, old;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
    ssize_t n = write(fd, buf, len);
    int saved = errno;
    // The blocked signal is now pending and must be taken here; restoring the old mask with it
    // still waiting would deliver it.
    if (n < 0 && saved == EPIPE) {
        timespec zero{0, 0};
        sigtimedwait(&pipe_set, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return n;
}

int open_sink(const AUDIOFORMAT& f)
{
    reap_players();
    uint8_t header[44];
    if (sink.kind == AUDIOSINK_WAV) {
        sink.fd = open(sink.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (sink.fd < 0) {
            record_host_error("open", sink.target.c_str(), "audio sink");
            return -1;
        }
        make_wav_header(f, 0, header);
    } else {
        sink.fd = start_player();
        if (sink.fd < 0) return -1;
        make_wav_header(f, 0xFFFFFFFFu, header);
    }
    sink.format = f;
    sink.data_bytes = 0;
    // On failure the descriptor stays open here; audio_sink_write then calls fail_sink, which
    // closes it.
    if (write_quietly(sink.fd, header, sizeof header) != ssize_t(sizeof header)) return -1;
    return 0;
}

void fail_sink()
{
    audio_sink_close();
    // Without this the next write would open the sink again. Now writes return 0 until
    // set_audio_sink applies a setting.
    sink.kind = AUDIOSINK_NONE;
}

bool same_format(const AUDIOFORMAT& a, const AUDIOFORMAT& b)
{
    return a.rate == b.rate && a.bits == b.bits && a.channels == b.channels;
}

int write_wav(const uint8_t* bytes, size_t len)
{
    // Added up in 64 bits before anything is written, so that neither size field, the larger being
    // 36 above the data, can wrap.
    if (uint64_t(sink.data_bytes) + len > 0xFFFFFFF0u - 36) return -1;
    if (write(sink.fd, bytes, len) != ssize_t(len)) return -1;
    sink.data_bytes += uint32_t(len);
    uint8_t sizes[4];
    put32(sizes, 36 + sink.data_bytes);
    // Both sizes are renewed after each block, so the header matches the data even if the sink is
    // never closed. pwrite leaves the file position at the end, where the next block belongs.
    if (pwrite(sink.fd, sizes, 4, 4) != 4) return -1;
    put32(sizes, sink.data_bytes);
    return pwrite(sink.fd, sizes, 4, 40) == 4 ? 0 : -1;
}

int write_player(const uint8_t* bytes, size_t len)
{
    ssize_t n = write_quietly(sink.fd, bytes, len);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return n < 0 ? -1 : 0;
}

}  // namespace

void set_audio_sink(const char* setting)
{
    audio_sink_close();
    sink.setting_read = false;
    if (setting)
        apply_setting(setting);
    else
        read_setting();
}

int audio_sink_kind()
{
    read_setting();
    return sink.kind;
}

int audio_sink_write(const AUDIOFORMAT& f, const void* samples, size_t frames)
{
    read_setting();
    if (sink.kind == AUDIOSINK_NONE || frames == 0) return 0;
    if ((f.bits != 8 && f.bits != 16) || (f.channels != 1 && f.channels != 2) || f.rate == 0) return -1;
    // A header describes a single format, so a change of format closes the sink and the next line
    // opens it with a new header.
    if (sink.fd >= 0 && !same_format(f, sink.format)) audio_sink_close();
    if (sink.fd < 0 && open_sink(f) != 0) {
        fail_sink();
        return -1;
    }
    size_t len = frames * f.channels * (f.bits / 8);
    const uint8_t* bytes = static_cast<const uint8_t*>(samples);
    int r = sink.kind == AUDIOSINK_WAV ? write_wav(bytes, len) : write_player(bytes, len);
    if (r != 0) {
        record_host_error("write", sink.target.c_str(), "audio sink");
        fail_sink();
    }
    return r;
}

void audio_sink_close()
{
    // Closing the write end is what gives the player its end of input.
    if (sink.fd >= 0) close(sink.fd);
    sink.fd = -1;
    if (sink.player > 0) finished_players.push_back(sink.player);
    sink.player = -1;
    reap_players();
}
