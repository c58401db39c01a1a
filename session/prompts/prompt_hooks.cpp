/*
 * Keeps one table of functions that other modules install, and gives fallback results for the
 * slots still empty. set_prompt_hooks merges each caller's members into the table, so several
 * modules can install their parts in turn. The hook_ calls look at the table every time, so a
 * later installation takes effect at once; other users read it through prompt_hooks and must test
 * for null themselves.
 */
#include "session/prompts/prompt_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_clock.h"

namespace {

PROMPTHOOKS hooks{};

template <typename F>
void take(F& slot, F value)
{
    if (value) slot = value;
}

// Reads exactly n digits; -1 marks a non-digit, so it cannot be mistaken for the value 0.
int digits_value(const char* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

bool all_digits(const char* p)
{
    for (; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

}  // namespace

void set_prompt_hooks(const PROMPTHOOKS* h)
{
    if (!h) {
        hooks = PROMPTHOOKS{};
        return;
    }
    take(hooks.sacs_evaluate, h->sacs_evaluate);
    take(hooks.sacs_test, h->sacs_test);
    take(hooks.random_below, h->random_below);
    take(hooks.run_command, h->run_command);
    take(hooks.show_display_spec, h->show_display_spec);
    take(hooks.count_users, h->count_users);
    take(hooks.get_file_area_name, h->get_file_area_name);
    take(hooks.get_msg_area_name, h->get_msg_area_name);
    take(hooks.get_group_name, h->get_group_name);
    take(hooks.get_quote_line, h->get_quote_line);
    take(hooks.get_protocol_name, h->get_protocol_name);
    take(hooks.format_var, h->format_var);
    take(hooks.set_var, h->set_var);
    take(hooks.is_port_locked, h->is_port_locked);
    take(hooks.get_day_start, h->get_day_start);
    take(hooks.calc_age, h->calc_age);
    take(hooks.calc_post_ratio, h->calc_post_ratio);
    take(hooks.calc_file_ratio, h->calc_file_ratio);
    take(hooks.calc_kb_ratio, h->calc_kb_ratio);
    take(hooks.format_phone, h->format_phone);
}

const PROMPTHOOKS& prompt_hooks() { return hooks; }

int hook_sacs_evaluate(const char* condition) { return hooks.sacs_evaluate ? hooks.sacs_evaluate(condition) : 0; }

int hook_sacs_test(const char* condition, int ask) { return hooks.sacs_test ? hooks.sacs_test(condition, ask) : 0; }

uint32_t hook_random_below(uint32_t n)
{
    // Must come before the modulo, which would divide by zero.
    if (n == 0) return 0;
    // The modulo also holds an installed function to the range 0 to n - 1.
    if (hooks.random_below) return hooks.random_below(n) % n;
    return static_cast<uint32_t>(random()) % n;
}

time_t hook_get_day_start(time_t t)
{
    if (hooks.get_day_start) return hooks.get_day_start(t);
    struct tm tm {};
    localtime_r(&t, &tm);
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    // Lets mktime decide on daylight saving for midnight itself, which can differ from that at t
    // on a changeover day.
    tm.tm_isdst = -1;
    return mktime(&tm);
}

int hook_calc_age(const char* birthday)
{
    if (hooks.calc_age) return hooks.calc_age(birthday);
    int month = digits_value(birthday, 2);
    int day = digits_value(birthday + 2, 2);
    int year = digits_value(birthday + 4, 4);
    // Also catches the -1 of unreadable digits.
    if (month < 1 || day < 1 || year < 1) return 0;
    time_t now = host_now();
    struct tm tm {};
    localtime_r(&now, &tm);
    int age = tm.tm_year + 1900 - year;
    // One year less until the birthday is reached: 12311990 on December 30, 2020 gives 30 - 1 =
    // 29.
    if (tm.tm_mon + 1 < month || (tm.tm_mon + 1 == month && tm.tm_mday < day)) --age;
    return age < 0 ? 0 : age;
}

void hook_format_phone(const char* digits, char* dest, size_t size)
{
    if (hooks.format_phone) {
        hooks.format_phone(digits, dest, size);
        return;
    }
    // The length test is needed too, as all_digits accepts an empty string. 5551234567 becomes
    // (555)123-4567.
    if (std::strlen(digits) == 10 && all_digits(digits))
        std::snprintf(dest, size, "(%.3s)%.3s-%.4s", digits, digits + 3, digits + 6);
    else
        std::snprintf(dest, size, "%s", digits);
}
