/*
 * Keeps everything the node sends in one growing buffer and lets a test wait for text in it. The
 * waits poll take(), which appends what has arrived, notes when, and notices the close. Searches
 * run on the raw bytes from a mark that moves past each match, while text() strips the telnet
 * commands from the whole buffer. The functions at the end chain these waits into the steps of a
 * call, in the order the node asks.
 */
#include "tests/session/e2e/raw_caller.h"

#include "tests/support/loopback_socket.h"
#include "tests/support/real_wait.h"

namespace {

constexpr unsigned char IAC = 0xFF;
constexpr unsigned char SB = 0xFA;
constexpr unsigned char SE = 0xF0;
constexpr unsigned char WILL = 0xFB;
constexpr unsigned char DONT = 0xFE;

}  // namespace

bool RAWCALLER::dial(unsigned port)
{
    hang_up();
    got.clear();
    reads.clear();
    mark = 0;
    matched = std::string::npos;
    ended = false;
    dialled = CLOCK::now();
    fd = connect_local(static_cast<uint16_t>(port));
    return fd >= 0;
}

void RAWCALLER::take()
{
    if (fd < 0 || ended) return;
    size_t before = got.size();
    bool open = read_socket(fd, &got);
    // Ends are running totals: 10 bytes and then 5 more give 10 and 15.
    if (got.size() > before) reads.push_back({got.size(), CLOCK::now()});
    if (!open) {
        ended = true;
        ended_at = CLOCK::now();
    }
}

// A failed wait leaves the mark and the last match as they were.
bool RAWCALLER::expect(const std::string& text, std::chrono::milliseconds within)
{
    size_t at = std::string::npos;
    poll_real_until(
        [&] {
            take();
            at = got.find(text, mark);
            return at != std::string::npos || ended;
        },
        std::chrono::milliseconds(2), within);
    if (at == std::string::npos) at = got.find(text, mark);
    if (at == std::string::npos) return false;
    matched = at;
    mark = at + text.size();
    return true;
}

void RAWCALLER::send(const std::string& bytes)
{
    if (fd >= 0) write_socket(fd, bytes);
}

bool RAWCALLER::wait_closed(std::chrono::milliseconds within)
{
    return poll_real_until(
        [&] {
            take();
            return ended;
        },
        std::chrono::milliseconds(2), within);
}

// Does not set ended: closed() tells only of the node's closing.
void RAWCALLER::hang_up()
{
    if (fd >= 0) close(fd);
    fd = -1;
}

std::string RAWCALLER::text() const
{
    std::string out;
    for (size_t i = 0; i < got.size(); i++) {
        unsigned char b = static_cast<unsigned char>(got[i]);
        if (b != IAC) {
            out += got[i];
            continue;
        }
        // A command cut off at the end of the buffer is left out; a later call starts over and
        // sees it whole.
        if (i + 1 >= got.size()) break;
        unsigned char cmd = static_cast<unsigned char>(got[i + 1]);
        // A doubled IAC stands for one data byte 0xFF.
        if (cmd == IAC) {
            out += got[i];
            i++;
        } else if (cmd >= WILL && cmd <= DONT) {
            // Skips the command and its option byte; the loop steps past the last of the three.
            i += 2;
        } else if (cmd == SB) {
            // Runs to the closing IAC SE, or drops the rest when that has not come yet.
            size_t end = got.find(std::string{char(IAC), char(SE)}, i + 2);
            i = end == std::string::npos ? got.size() : end + 1;
        } else {
            i++;
        }
    }
    return out;
}

RAWCALLER::CLOCK::time_point RAWCALLER::arrival(size_t pos) const
{
    // With ends 10 and 15, byte 9 came with the first read and byte 10 with the second. A byte not
    // yet received gets the latest possible time.
    for (const READ& r : reads)
        if (pos < r.end) return r.at;
    return CLOCK::time_point::max();
}

bool answer_as_ansi(RAWCALLER& c)
{
    // Agrees to what the node offers (echo, no go-ahead, binary both ways),
    // as a telnet client in its usual mode does.
    c.send(std::string("\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03\xff\xfd\x00\xff\xfb\x00", 15));
    if (!c.expect("Detecting ANSI/Avatar/RIP\r\n")) return false;
    // The cursor report of an ANSI terminal: row 24, column 80.
    c.send("\x1b[24;80R");
    if (!c.expect("\x1b[u\x1b[K")) return false;
    c.send("\x1b[24;80R");
    if (!c.expect("(Y/n)? ")) return false;
    c.send("y");
    return c.expect("Your name or alias: ");
}

bool log_on(RAWCALLER& c, const std::string& name, const std::string& password)
{
    c.send(name + "\r");
    if (!c.expect("Password: ")) return false;
    c.send(password + "\r");
    // The menu's keys end at the first ")" after its name.
    return c.expect("Main menu ") && c.expect(")");
}

bool log_off(RAWCALLER& c)
{
    c.send("g\r");
    if (!c.expect("Log off now ")) return false;
    c.send("y");
    return c.expect("Thanks for calling") && c.wait_closed();
}
