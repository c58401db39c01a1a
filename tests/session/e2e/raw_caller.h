#pragma once
// A caller that is a plain TCP socket on 127.0.0.1: it sends exactly the
// bytes a test gives it (no telnet negotiation of its own) and keeps every
// byte the node sends, with the time each piece arrived.

#include <chrono>
#include <string>
#include <vector>

class RAWCALLER {
public:
    using CLOCK = std::chrono::steady_clock;

    RAWCALLER() = default;
    RAWCALLER(const RAWCALLER&) = delete;
    RAWCALLER& operator=(const RAWCALLER&) = delete;
    ~RAWCALLER() { hang_up(); }

    bool dial(unsigned port);
    // Waits until text arrives after what earlier waits matched; the match
    // point moves past it. False when the connection closed first or the
    // text did not come within the deadline.
    bool expect(const std::string& text, std::chrono::milliseconds within = std::chrono::seconds(30));
    void send(const std::string& bytes);
    // Takes what has arrived by now.
    void read_now() { take(); }
    // Waits for the node to close the connection; false when it did not.
    bool wait_closed(std::chrono::milliseconds within = std::chrono::seconds(30));
    void hang_up();

    // Every byte received, telnet commands (IAC ...) left out.
    std::string text() const;
    const std::string& bytes() const { return got; }
    bool closed() const { return ended; }
    CLOCK::time_point dialled_at() const { return dialled; }
    CLOCK::time_point closed_at() const { return ended_at; }
    // When the byte at position pos of bytes() arrived.
    CLOCK::time_point arrival(size_t pos) const;
    // Where the last expect matched its text in bytes() (npos before any).
    size_t last_match() const { return matched; }

private:
    struct READ {
        size_t end;  // bytes() held this many bytes after the read
        CLOCK::time_point at;
    };
    void take();

    int fd = -1;
    std::string got;
    std::vector<READ> reads;
    size_t mark = 0;
    size_t matched = std::string::npos;
    bool ended = false;
    CLOCK::time_point dialled{};
    CLOCK::time_point ended_at{};
};

// The steps of a call as an ANSI terminal makes them; each false when the
// node did not answer as it should (the caller's bytes say where).
// Agrees to the telnet options, answers both cursor probes as ANSI and
// keeps the ANSI screens; ends at
// the name prompt.
bool answer_as_ansi(RAWCALLER& c);
// From the name prompt to the main menu.
bool log_on(RAWCALLER& c, const std::string& name, const std::string& password);
// From the main menu: goodbye, confirmed; ends when the node has closed.
bool log_off(RAWCALLER& c);
