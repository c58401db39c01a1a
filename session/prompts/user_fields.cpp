// The u code: fields of the current caller's user record and session.
#include <cstdarg>
#include <cstring>

#include "layouts/text_field.h"
#include "platform/host/host_clock.h"
#include "platform/terminal/terminal_context.h"
#include "session/paths/session_util.h"
#include "session/prompts/display_codes.h"
#include "session/providers/caller_extras.h"
#include "session/providers/file_base.h"
#include "session/sacs/sacs.h"

namespace {

// Codes 100 to 255 stand for access flags 1 to 156, since 255 - 100 + 1 = 156. The highest is bit
// 155, so access_flags must hold at least 20 bytes.
constexpr int32_t ACCESS_FLAG_CODES = 100;
constexpr int32_t LAST_ACCESS_FLAG_CODE = 255;

// Every text that string_field hands out passes through here and loses the trusted mark that
// format_user_field sets beforehand.
void set_untrusted(CODETEXT* out, const char* text, size_t max)
{
    // The precision stops the read after max characters, so a field that fills its array with no
    // NUL is not read past its end. The result is cut to the size of out->text and is terminated
    // either way.
    std::snprintf(out->text, sizeof out->text, "%.*s", static_cast<int>(max), text);
    out->trusted = false;
}

// The part of text after its first blank (empty when it has none).
const char* after_blank(const char* text)
{
    const char* b = std::strchr(text, ' ');
    return b ? b + 1 : "";
}

// Flags count from 1 and lie low bit first: flag 10 is bit 9, which is bit 1 of byte 1. The index
// is not checked here, so the caller must keep flag within the array.
bool access_flag(const USERREC& u, int32_t flag)
{
    int32_t bit = flag - 1;
    return (u.access_flags[bit / 8] >> (bit % 8)) & 1;
}

// Taking the array by reference lets N become the field's own size, which bounds the copy. A plain
// pointer does not compile here, so the bound can't be lost by accident.
template <size_t N>
void field_text(CODETEXT* out, const char (&field)[N])
{
    set_untrusted(out, field, N);
}

// These fields take no parameters after the number, so a match returns last, the end of the number
// itself. A null return means the number belongs to another group, and out is then untouched.
const char* string_field(int32_t n, const char* last, CODETEXT* out)
{
    const USERREC& u = term_session().user;
    char buf[CODE_TEXT_SIZE];
    switch (n) {
    // The password field is always empty: passwords are kept only as a
    // hash, and no code shows one.
    case 1: return last;
    // The extra byte leaves room for a terminator even when the stored field is full, because
    // format_phone is given no length.
    case 2: {
        char digits[sizeof u.phone + 1];
        get_text_field(digits, sizeof digits, u.phone);
        caller_extras().format_phone(buf, digits);
        set_untrusted(out, buf, sizeof buf);
        return last;
    }
    case 3: field_text(out, u.street); return last;
    case 4: field_text(out, u.city); return last;
    case 5: field_text(out, u.state); return last;
    case 6: field_text(out, u.zip); return last;
    case 27: field_text(out, u.real_name); return last;
    case 31: {
        char bd[sizeof u.birthday + 1];
        get_text_field(bd, sizeof bd, u.birthday);
        format_birthday(bd, buf, sizeof buf);
        set_untrusted(out, buf, sizeof buf);
        return last;
    }
    case 35: field_text(out, u.comment); return last;
    // Gives what follows the first blank of the alias: "RED FOX" gives "FOX", and an alias of one
    // word gives nothing.
    case 56: {
        char alias[sizeof u.alias + 1];
        get_text_field(alias, sizeof alias, u.alias);
        set_untrusted(out, after_blank(alias), sizeof alias);
        return last;
    }
    // Splits the real name at its first blank: for "RED FOX JR", 57 gives "RED" and 58 gives "FOX
    // JR". Without a blank 57 gives the whole name and 58 is empty.
    case 57:
    case 58: {
        char name[sizeof u.real_name + 1];
        get_text_field(name, sizeof name, u.real_name);
        if (n == 58) {
            set_untrusted(out, after_blank(name), sizeof name);
        } else {
            const char* b = std::strchr(name, ' ');
            set_untrusted(out, name, b ? static_cast<size_t>(b - name) : sizeof name);
        }
        return last;
    }
    default: return nullptr;
    }
}

// Yes/no fields: p is the position just after the number, handed on with the condition to
// select_code_text2, whose result becomes the new position.
const char* flag_field(int32_t n, const char* p, CODETEXT* out)
{
    const SESSION& s = term_session();
    const USERREC& u = s.user;
    switch (n) {
    case 19: return select_code_text2(p, u.flags & USERF_PAUSE, out);
    // True for every emulation except plain ASCII, so an AVATAR caller passes both this test and
    // that of 38.
    case 20: return select_code_text2(p, term_language() != MODE_EMU_ASCII, out);
    case 21: return select_code_text2(p, u.flags & USERF_ONE_KEY, out);
    case 22: return select_code_text2(p, u.flags & USERF_ALERT, out);
    case 23: return select_code_text2(p, u.flags & USERF_EXPERT, out);
    case 24: return select_code_text2(p, u.editor != 0, out);
    case 30: return select_code_text2(p, u.flags & USERF_FEMALE, out);
    case 38: return select_code_text2(p, term_language() == MODE_EMU_AVATAR, out);
    case 59: return select_code_text2(p, u.flags & USERF_FULL_VIEWER, out);
    case 60: return select_code_text2(p, s.rip_version[0] != 0, out);
    default: return nullptr;
    }
}

const char* time_field(int32_t n, const char* p, CODETEXT* out)
{
    const USERREC& u = term_session().user;
    switch (n) {
    case 8: return format_code_time(p, static_cast<time_t>(u.last_on), out);
    case 36: return format_code_time(p, static_cast<time_t>(u.first_on), out);
    case 37: return format_code_time(p, static_cast<time_t>(u.last_pw_change), out);
    case 39: return format_code_time(p, static_cast<time_t>(u.subscription_expiry), out);
    default: return nullptr;
    }
}

// The last group tried. Each case picks the formatter for the width and sign of its value, so a
// changed field type needs its formatter checked as well.
const char* number_field(int32_t n, const char* p, CODETEXT* out)
{
    const SESSION& s = term_session();
    const USERREC& u = s.user;
    switch (n) {
    // The age comes from the installed caller extras and is 0 as long as their default table is in
    // place.
    case 7: {
        char bd[sizeof u.birthday + 1];
        get_text_field(bd, sizeof bd, u.birthday);
        return format_code_u16(p, static_cast<uint16_t>(caller_extras().calc_age(bd)), out);
    }
    case 9: return format_code_u16(p, u.uploads, out);
    case 10: return format_code_u16(p, u.downloads, out);
    case 11: return format_code_u32(p, u.posts, out);
    case 12: return format_code_u16(p, u.online_sl, out);
    case 13: return format_code_u16(p, u.actual_sl, out);
    case 14: return format_code_u32(p, u.money, out);
    case 15: return format_code_u32(p, u.calls, out);
    case 16: return format_code_u16(p, calc_post_ratio(&u), out);
    case 17: return format_code_u16(p, file_base().calc_file_ratio(&u, 0), out);
    case 18: return format_code_u16(p, u.screen_lines, out);
    case 25: return format_code_u32(p, u.kb_down, out);
    case 26: return format_code_u32(p, u.kb_up, out);
    case 28: return format_code_u32(p, u.time_bank, out);
    // Overdrawn time is shown as 0. Without the clamp the unsigned cast would turn -5 into
    // 4294967291.
    case 29: {
        int32_t left = get_time_left();
        return format_code_u32(p, static_cast<uint32_t>(left < 0 ? 0 : left), out);
    }
    case 32: return format_code_i16(p, s.kb_per_day, out);
    case 33: return format_code_u32(p, static_cast<uint32_t>(u.kb_today), out);
    case 34: return format_code_u32(p, static_cast<uint32_t>(s.kb_per_day - u.kb_today), out);
    // Days are counted from the start of today, not from now, so the figure stays the same all
    // day. The division drops the fraction: an expiry 36 hours after that start is 129600 / 86400
    // = 1. A day or more in the past gives a negative number.
    case 40: {
        time_t start = get_day_start(host_now());
        int64_t days = (static_cast<int64_t>(u.subscription_expiry) - start) / 86400;
        return format_code_i16(p, static_cast<int32_t>(days), out);
    }
    case 41: return format_code_i16(p, s.calls_per_day, out);
    case 42: return format_code_u16(p, s.file_ratio, out);
    case 43: return format_code_u16(p, s.kb_ratio, out);
    case 44: return format_code_u16(p, s.post_ratio, out);
    case 45: return format_code_i16(p, s.pub_post_limit, out);
    case 46: return format_code_i16(p, s.prv_post_limit, out);
    case 47: return format_code_i16(p, s.net_post_limit, out);
    case 48: return format_code_i16(p, s.page_limit, out);
    case 49: return format_code_i16(p, static_cast<int16_t>(u.calls_today), out);
    case 50: return format_code_i16(p, static_cast<int16_t>(s.pub_posts), out);
    case 51: return format_code_i16(p, static_cast<int16_t>(s.prv_posts), out);
    case 52: return format_code_i16(p, static_cast<int16_t>(s.net_posts), out);
    case 53: return format_code_i16(p, static_cast<int16_t>(s.pages), out);
    case 54: return format_code_u16(p, file_base().calc_kb_ratio(&u, 0), out);
    // The stored number counts from 0 and is shown from 1, so record 0 appears as 1.
    case 55: return format_code_u32(p, static_cast<uint32_t>(u.user_number) + 1, out);
    default: return nullptr;
    }
}

}  // namespace

// Turns "07041976" into "07-04-1976". A text under eight characters, such as an empty birthday, is
// passed on without dashes.
void format_birthday(const char* mmddyyyy, char* destination, size_t size)
{
    // Large enough for both branches: the dashed form needs 11 bytes with its NUL, the short one
    // at most 8.
    char text[16];
    if (std::strlen(mmddyyyy) >= 8)
        std::snprintf(text, sizeof text, "%.2s-%.2s-%.4s", mmddyyyy, mmddyyyy + 2, mmddyyyy + 4);
    else
        std::snprintf(text, sizeof text, "%s", mmddyyyy);
    // Pads on the right to ten columns, so an empty birthday takes as much room as a full one,
    // provided size is at least 11.
    std::snprintf(destination, size, "%-10s", text);
}

// Reads the number at p and offers it to each group in turn until one returns a position. The
// result points at the last character used, not the one after it.
const char* format_user_field(const char* p, CODETEXT* out)
{
    // Set before anything can return, so a code that matches nothing, and the password field,
    // leave an empty text rather than the previous code's.
    out->text[0] = '\0';
    out->trusted = true;
    int32_t n = 0;
    const char* last = skip_code_number(p, &n, 1000);
    // No number was found: the result steps back before p, so nothing after the code counts as
    // used.
    if (last < p) return p - 1;
    const char* after = last + 1;
    // This range check is what keeps access_flag inside its array. Code 100 becomes flag 1.
    if (n >= ACCESS_FLAG_CODES && n <= LAST_ACCESS_FLAG_CODE)
        return select_code_text2(after, access_flag(term_session().user, n - ACCESS_FLAG_CODES + 1), out);
    // The groups share no case number, so their order doesn't matter; a new field must keep it so,
    // or the earlier group hides the later. Only string_field gets last, the others start after
    // the number.
    if (const char* r = string_field(n, last, out)) return r;
    if (const char* r = flag_field(n, after, out)) return r;
    if (const char* r = time_field(n, after, out)) return r;
    if (const char* r = number_field(n, after, out)) return r;
    // An unknown number is swallowed and shows nothing.
    return last;
}
