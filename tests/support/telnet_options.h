// The caller's side of telnet's option talk, as the tests' own telnet
// clients play it: binary both ways, the far end's echo and no go-ahead
// are agreed, every other option refused; IAC IAC is one 0xFF, and 0xFF
// going out is doubled.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class TELNETOPTIONS {
public:
    static constexpr unsigned char IAC = 0xFF, DONT = 0xFE, DO = 0xFD, WONT = 0xFC, WILL = 0xFB, SB = 0xFA, SE = 0xF0;
    static constexpr unsigned char OPT_BINARY = 0, OPT_ECHO = 1, OPT_SGA = 3;

    // reply sends the answers to the far end.
    explicit TELNETOPTIONS(std::function<void(const unsigned char*, size_t)> reply) : send(std::move(reply)) {}

    // The data bytes of what arrived; the commands in it are answered.
    std::string decode(const unsigned char* p, size_t n)
    {
        std::string data;
        for (size_t i = 0; i < n; ++i) {
            unsigned char c = p[i];
            switch (state) {
            case 0:
                if (c == IAC)
                    state = 1;
                else
                    data.push_back(static_cast<char>(c));
                break;
            case 1:
                if (c == IAC) {
                    data.push_back(static_cast<char>(IAC));
                    state = 0;
                } else if (c == DO || c == DONT || c == WILL || c == WONT) {
                    verb = c;
                    state = 2;
                } else {
                    state = c == SB ? 3 : 0;
                }
                break;
            case 2:
                answer(verb, c);
                state = 0;
                break;
            case 3:
                if (c == IAC) state = 4;
                break;
            case 4: state = c == SE ? 0 : 3; break;
            }
        }
        return data;
    }

    // Data bytes as they go out: 0xFF doubled.
    static std::vector<unsigned char> escape(const unsigned char* p, size_t n)
    {
        std::vector<unsigned char> out;
        out.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            out.push_back(p[i]);
            if (p[i] == IAC) out.push_back(IAC);
        }
        return out;
    }

private:
    void answer(unsigned char v, unsigned char option)
    {
        bool ours = option == OPT_BINARY || option == OPT_SGA || (v == WILL && option == OPT_ECHO);
        unsigned char reply[3] = {IAC, 0, option};
        if (v == DO) reply[1] = ours ? WILL : WONT;
        if (v == WILL) reply[1] = ours ? DO : DONT;
        if (v == DO || v == WILL) send(reply, 3);
    }

    std::function<void(const unsigned char*, size_t)> send;
    int state = 0;
    unsigned char verb = 0;
};
