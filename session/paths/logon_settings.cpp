#include "session/paths/logon_settings.h"

#include <cstdlib>

#include "platform/terminal/terminal.h"

namespace {

// The setting as a whole number within lo..hi; fallback when it is unset
// or not a number at all.
int setting(const char* name, int fallback, int lo, int hi)
{
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end) return fallback;
    if (v < lo) return lo;
    if (v > hi) return hi;
    return static_cast<int>(v);
}

}  // namespace

int logon_timeout_seconds() { return setting(LOGON_TIMEOUT_SETTING, LOGON_TIMEOUT_DEFAULT, 5, 3600); }

int password_alert_threshold() { return setting(PASSWORD_ALERT_SETTING, PASSWORD_ALERT_DEFAULT, 0, 1000); }

SHORTINPUTTIMEOUT::SHORTINPUTTIMEOUT() : kept_(set_short_input_timeout(logon_timeout_seconds())) {}

SHORTINPUTTIMEOUT::~SHORTINPUTTIMEOUT() { set_short_input_timeout(kept_); }
