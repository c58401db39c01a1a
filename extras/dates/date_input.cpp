/*
 * Reads a date key by key into a small entry buffer, while the screen shows it with dashes that
 * the buffer does not hold. A digit that cannot lead to a month of 1 to 12 or a day up to 31 is
 * dropped as it is typed; what depends on the whole date, such as leap years, waits for Enter. A
 * refused Enter leaves the digits standing and the input goes on.
 */
#include "extras/dates/dates.h"

#include <cstring>

#include "platform/terminal/terminal.h"
#include "store/records/runstate.h"

namespace {

constexpr uint8_t KEY_BACKSPACE = 8;
constexpr uint8_t KEY_ENTER = 13;

void terminal_echo(const char* text) { out_printf("%s", text); }

struct ENTRY {
    char d[9];
    int n;
};

void echo(const char* text) { terminal_echo(text); }

void echo_char(char c)
{
    char s[2] = {c, '\0'};
    echo(s);
}

int two_digits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

void place(ENTRY& e, char c)
{
    e.d[e.n++] = c;
    e.d[e.n] = '\0';
    echo_char(c);
    if (e.n == 2 || e.n == 4) echo("-");
}

void take_digit(ENTRY& e, char c)
{
    switch (e.n) {
    case 0:
        // No month begins with 2 to 9, so a 0 is placed first: typing 3 shows 03 and the dash.
        if (c > '1') place(e, '0');
        break;
    case 1: {
        int month = (e.d[0] - '0') * 10 + (c - '0');
        if (month == 0 || month > 12) return;
        break;
    }
    case 2:
        if (c > '3') place(e, '0');
        break;
    case 3:
        if (e.d[2] == '3' && c > '1') return;
        break;
    default:
        if (e.n >= 8) return;
        break;
    }
    place(e, c);
}

void take_backspace(ENTRY& e)
{
    if (e.n == 0) return;
    // After 2 or 4 digits the cursor stands behind a dash, which has to go together with the digit
    // before it.
    if (e.n == 2 || e.n == 4)
        echo("\b\b  \b\b");
    else
        echo("\b \b");
    e.d[--e.n] = '\0';
}

// take_digit has already kept the month within 1 to 12 and the day at 31 or below, so just the
// shorter months need a test here.
bool date_allowed(const char* d, int16_t strict)
{
    int month = two_digits(d);
    int day = two_digits(d + 2);
    int year = two_digits(d + 4) * 100 + two_digits(d + 6);
    if (strict && year < 1970) return false;
    if ((month == 4 || month == 6 || month == 9 || month == 11) && day > 30) return false;
    if (month == 2 && day > 29) return false;
    if (month == 2 && day == 29 && !is_leap_year(year)) return false;
    return true;
}

// True when Enter ends the input here.
bool take_enter(ENTRY& e, int16_t strict)
{
    if (e.n == 0) return strict != 0;
    if (e.n != 6 && e.n != 8) return false;
    char full[9];
    // 031590 becomes 03151990: the 19 goes in between the day and the two year digits.
    if (e.n == 6) {
        memcpy(full, e.d, 4);
        full[4] = '1';
        full[5] = '9';
        memcpy(full + 6, e.d + 4, 2);
    } else {
        memcpy(full, e.d, 8);
    }
    full[8] = '\0';
    if (!date_allowed(full, strict)) return false;
    memcpy(e.d, full, sizeof full);
    return true;
}

}  // namespace

void input_birth_date(char* digits, int16_t strict)
{
    ENTRY e = {};
    for (;;) {
        if (run_state().session.logged_off) {
            digits[0] = '\0';
            return;
        }
        uint8_t c = get_char();
        // The call can also end while get_char waits, and what it returns then must not count as a
        // key.
        if (run_state().session.logged_off) {
            digits[0] = '\0';
            return;
        }
        if (c >= '0' && c <= '9')
            take_digit(e, static_cast<char>(c));
        else if (c == KEY_BACKSPACE)
            take_backspace(e);
        else if (c == KEY_ENTER && take_enter(e, strict))
            break;
    }
    echo("\n");
    memcpy(digits, e.d, sizeof e.d);
}

void input_date(uint32_t* time)
{
    char d[9];
    input_birth_date(d, 1);
    if (d[0] == '\0') return;
    struct tm t = {};
    t.tm_mon = two_digits(d) - 1;
    t.tm_mday = two_digits(d + 2);
    t.tm_year = two_digits(d + 4) * 100 + two_digits(d + 6) - 1900;
    // Lets mktime work out daylight saving time for that date, so that midnight is not an hour off
    // in summer.
    t.tm_isdst = -1;
    time_t midnight = mktime(&t);
    if (midnight == static_cast<time_t>(-1)) return;
    // time may point into a packed record: stored byte by byte.
    uint32_t value = static_cast<uint32_t>(midnight);
    memcpy(time, &value, sizeof value);
}
