/*
 * Turns the text settings in the environment into lines attached to FOSSIL ports. For each port,
 * attach_lines_from_environment reads its variable, has the text split into words and parsed into
 * a LINESETTINGS, creates the matching telnet or device line and hands it to the service. The
 * parsers refuse whatever they don't recognise instead of guessing, and a bad setting costs only
 * its own port.
 */
#include "platform/serial/line_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/serial/fossil_service.h"

namespace {

std::vector<std::string> split_words(const char* text)
{
    std::vector<std::string> words;
    std::string w;
    for (const char* p = text; *p != '\0'; p++) {
        if (*p == ' ' || *p == '\t') {
            if (!w.empty()) words.push_back(w);
            w.clear();
        } else {
            w += *p;
        }
    }
    if (!w.empty()) words.push_back(w);
    return words;
}

bool parse_number(const std::string& s, uint32_t max, uint32_t* out)
{
    // Ten digits are enough for any 32-bit value and keep the 64-bit sum from overflowing. Signs
    // and blanks fail the digit test below.
    if (s.empty() || s.size() > 10) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > max) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool copy_field(const std::string& s, char* dst, size_t size)
{
    // Text that does not fit with its terminator is refused, not cut: a field of 16 bytes takes at
    // most 15 characters.
    if (s.size() >= size) return false;
    std::memcpy(dst, s.data(), s.size());
    dst[s.size()] = '\0';
    return true;
}

bool parse_endpoint(const std::string& s, TELNETSETTINGS* t)
{
    // The last colon splits off the port, so "[::1]:2323" gives the address "[::1]", stored
    // without brackets as "::1", and port 2323. Without a colon the whole word is the port and the
    // address keeps its default.
    size_t colon = s.rfind(':');
    std::string port = colon == std::string::npos ? s : s.substr(colon + 1);
    if (colon != std::string::npos) {
        std::string addr = s.substr(0, colon);
        if (addr.size() > 2 && addr.front() == '[' && addr.back() == ']') addr = addr.substr(1, addr.size() - 2);
        if (!copy_field(addr, t->address, sizeof t->address)) return false;
    }
    uint32_t v = 0;
    if (!parse_number(port, 65535, &v)) return false;
    t->port = static_cast<uint16_t>(v);
    return true;
}

bool parse_telnet_option(const std::string& w, TELNETSETTINGS* t)
{
    if (w.rfind("rate=", 0) == 0) return parse_number(w.substr(5), 4000000, &t->connect_rate) && t->connect_rate > 0;
    // The text ends at the first blank, because the setting was split into words before this.
    if (w.rfind("ec=", 0) == 0) return copy_field(w.substr(3), t->ec_text, sizeof t->ec_text);
    if (w.rfind("ring=", 0) == 0)
        return parse_number(w.substr(5), 600000, &t->ring_interval_ms) && t->ring_interval_ms > 0;
    return false;
}

bool parse_device_option(const std::string& w, DEVICESETTINGS* d)
{
    if (w == "carrier=dcd")
        d->carrier_mode = CARRIER_DCD;
    else if (w == "carrier=peer")
        d->carrier_mode = CARRIER_PEER;
    else if (w == "carrier=always")
        d->carrier_mode = CARRIER_ALWAYS;
    else
        return false;
    return true;
}

}  // namespace

int parse_line_setting(const char* text, LINESETTINGS* out)
{
    if (text == nullptr) return -1;
    std::vector<std::string> words = split_words(text);
    if (words.size() < 2) return -1;
    // Parsing fills a local copy, so a failure halfway leaves the caller's settings as they were.
    LINESETTINGS s{};
    default_telnet_settings(&s.telnet);
    if (words[0] == "telnet") {
        s.kind = LINEKIND_TELNET;
        if (!parse_endpoint(words[1], &s.telnet)) return -1;
        for (size_t i = 2; i < words.size(); i++)
            if (!parse_telnet_option(words[i], &s.telnet)) return -1;
    } else if (words[0] == "device") {
        s.kind = LINEKIND_DEVICE;
        if (!copy_field(words[1], s.device.path, sizeof s.device.path)) return -1;
        for (size_t i = 2; i < words.size(); i++)
            if (!parse_device_option(words[i], &s.device)) return -1;
    } else {
        return -1;
    }
    *out = s;
    return 0;
}

LINE create_line_from_settings(const LINESETTINGS* settings)
{
    if (settings->kind == LINEKIND_TELNET) return create_telnet_line(&settings->telnet);
    if (settings->kind == LINEKIND_DEVICE) return create_device_line(&settings->device);
    return LINE{};
}

int attach_lines_from_environment()
{
    int attached = 0;
    int result = 0;
    for (int port = 0; port < FOSSIL_SERVICE_PORTS; port++) {
        char name[16];
        std::snprintf(name, sizeof name, "VLNRCOM%d", port + 1);
        const char* text = std::getenv(name);
        if (text == nullptr) continue;
        LINESETTINGS s{};
        if (parse_line_setting(text, &s) != 0) {
            result = -1;
            continue;
        }
        LINE line = create_line_from_settings(&s);
        // The service owns the line only once attaching succeeds. After a refusal it is still ours
        // to destroy, and destroy_line accepts the empty LINE of a failed creation.
        if (!line_present(&line) || attach_fossil_line(static_cast<uint16_t>(port), line) != 0) {
            destroy_line(&line);
            result = -1;
            continue;
        }
        attached++;
    }
    // One bad setting turns the result into -1, yet the lines attached for other ports stay
    // attached.
    return result < 0 ? -1 : attached;
}
