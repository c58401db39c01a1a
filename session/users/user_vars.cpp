/*
 * Parses and evaluates short text codes that test, change, input and print the session's flags and
 * numeric variables. A variable name becomes a kind and a number, which are mapped to bytes of
 * either the session area or a user record, so names of different widths can share the same
 * storage. The parsers pass a text position along by pointer, each starting where the previous one
 * stopped. Conditions can read any given user record, while assignment, input and printing work on
 * the session's own user. All of it rests on the shared run state, with no locking here.
 */
#include "session/users/user_vars.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/terminal.h"
#include "store/records/runstate.h"

namespace {

constexpr int SESSION_BYTES = 20;
constexpr int FLAG_COUNT = 32;

// Null selects rand() in random_32767.
int (*random_source)() = nullptr;

// toupper is undefined for negative values other than EOF, so characters above 127 are made
// unsigned first.
int upper(char c) { return toupper(static_cast<unsigned char>(c)); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The limits are the 20 session bytes plus 40 user bytes, divided by the width: 60 bytes, 30 words
// or 15 longs. They keep var_bytes within the two areas.
int last_number(int kind)
{
    if (kind & VARKIND_BYTE) return 60;
    if (kind & VARKIND_WORD) return 30;
    return 15;
}

int width_of(int kind)
{
    if (kind & VARKIND_BYTE) return 1;
    if (kind & VARKIND_WORD) return 2;
    return 4;
}

// The bytes of variable number of the kind, in the session or user area.
uint8_t* var_bytes(USERREC* user, int number, int kind)
{
    int width = width_of(kind);
    int session_count = SESSION_BYTES / width;
    if (number <= session_count) return run_state().session.vars + (number - 1) * width;
    return user->vars + (number - session_count - 1) * width;
}

int32_t load(const uint8_t* p, int width)
{
    // Starting from zero leaves the upper bytes clear for narrow variables, so a byte 0xFF loads
    // as 255 even when its name is signed.
    uint32_t v = 0;
    memcpy(&v, p, static_cast<size_t>(width));
    return static_cast<int32_t>(v);
}

void store(uint8_t* p, int width, int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value);
    memcpy(p, &v, static_cast<size_t>(width));
}

// Decimal digits at text[*pos] into 32 bits, saturating; *pos past them.
uint32_t read_digits(const char* text, size_t* pos)
{
    uint64_t v = 0;
    while (is_digit(text[*pos])) {
        v = v * 10 + static_cast<uint64_t>(text[*pos] - '0');
        // Capping on every digit also keeps the 64-bit product from overflowing, however long the
        // digit string is.
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
        ++*pos;
    }
    return static_cast<uint32_t>(v);
}

// Optional minus (honoured only for a signed target) and digits.
int32_t read_number(const char* text, size_t* pos, bool is_signed)
{
    bool minus = false;
    if (text[*pos] == '-') {
        // For an unsigned target the minus is still consumed, so "-5" reads as 5 instead of
        // stopping at the sign.
        minus = is_signed;
        ++*pos;
    }
    uint32_t v = read_digits(text, pos);
    if (!minus) return static_cast<int32_t>(v);
    // Magnitudes from 2147483648 up have no positive int32_t to negate, so they are pinned to
    // INT32_MIN.
    return v >= 0x80000000u ? INT32_MIN : -static_cast<int32_t>(v);
}

bool compare(int32_t a, int32_t b, bool is_signed, const char* op)
{
    uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    // The same bits order differently by sign: 0xFFFFFFFF is below 5 when signed and above it when
    // unsigned. Equality needs no such distinction.
    bool lt = is_signed ? a < b : ua < ub;
    bool eq = a == b;
    if (!strcmp(op, "<")) return lt;
    if (!strcmp(op, ">")) return !lt && !eq;
    if (!strcmp(op, "<=")) return lt || eq;
    if (!strcmp(op, ">=")) return !lt;
    if (!strcmp(op, "!=")) return !eq;
    return eq;
}

// The operator at text[*pos]; *pos moves past it.
void read_operator(const char* text, size_t* pos, char* op)
{
    // The second character is read only when the first is not the terminator, so the look-ahead
    // stays inside the string.
    char a = text[*pos], b = a ? text[*pos + 1] : 0;
    if ((a == '<' || a == '>' || a == '!') && b == '=') {
        op[0] = a;
        op[1] = '=';
        op[2] = 0;
        *pos += 2;
        return;
    }
    // Any other character, including a lone '!', counts as '=' and is consumed; at the end of the
    // text nothing is skipped.
    op[0] = (a == '<' || a == '>') ? a : '=';
    op[1] = 0;
    if (a) ++*pos;
}

int32_t combine(int32_t cur, int32_t operand, char op, bool is_signed)
{
    // Unsigned arithmetic makes overflow wrap modulo 2^32, where signed overflow would be
    // undefined.
    uint32_t uc = static_cast<uint32_t>(cur), uo = static_cast<uint32_t>(operand);
    switch (op) {
    case '=': return operand;
    case '+': return static_cast<int32_t>(uc + uo);
    case '-': return static_cast<int32_t>(uc - uo);
    case '*': return static_cast<int32_t>(uc * uo);
    case '/':
        // Division by zero leaves the variable as it was.
        if (operand == 0) return cur;
        // Dividing in 64 bits avoids the overflow of INT32_MIN / -1.
        if (is_signed) return static_cast<int32_t>(static_cast<int64_t>(cur) / operand);
        return static_cast<int32_t>(uc / uo);
    default: return cur;
    }
}

bool assign_flag(const char* data)
{
    // True means the data began with F and is used up, even if no known action letter follows;
    // assign_var then stops.
    if (upper(data[0]) != 'F') return false;
    size_t pos = 1;
    int flag = parse_flag_number(data, &pos);
    switch (upper(data[pos])) {
    case 'S': set_session_flag(flag, 1); break;
    case 'C': set_session_flag(flag, 0); break;
    case '!': set_session_flag(flag, !test_session_flag(flag)); break;
    default: break;
    }
    return true;
}

}  // namespace

int parse_var_name(const char* text, size_t* pos, int* number)
{
    int kind = 0;
    char c = static_cast<char>(upper(text[*pos]));
    if (c == 'C') {
        kind = VARKIND_BYTE;
        ++*pos;
    } else if (c == 'I') {
        kind = VARKIND_WORD;
        ++*pos;
    }
    if (upper(text[*pos]) == 'S') {
        kind |= VARKIND_SIGNED;
        ++*pos;
    }
    if (!text[*pos]) return -1;
    // The first character is taken as a digit without checking.
    int n = text[(*pos)++] - '0';
    // At most two digits belong to a name: in "C123" the name is C12 and the position is left on
    // the 3.
    if (is_digit(text[*pos])) n = n * 10 + (text[(*pos)++] - '0');
    if (n < 1 || n > last_number(kind)) return -1;
    *number = n;
    return kind;
}

int get_var_of(const USERREC* user, const char* text, size_t* pos, int32_t* value)
{
    int number = 0;
    int kind = parse_var_name(text, pos, &number);
    if (kind < 0) return -1;
    *value = load(var_bytes(const_cast<USERREC*>(user), number, kind), width_of(kind));
    return kind;
}

int get_var(const char* text, size_t* pos, int32_t* value)
{
    return get_var_of(&run_state().session.user, text, pos, value);
}

void set_var(int number, int kind, int32_t value)
{
    if (number < 1 || number > last_number(kind)) return;
    store(var_bytes(&run_state().session.user, number, kind), width_of(kind), value);
}

int parse_flag_number(const char* text, size_t* pos)
{
    uint32_t n = read_digits(text, pos);
    // Clamping before the subtraction keeps the index in 0..31, which the flag functions rely on:
    // F0 gives 0, F12 gives 11 and F99 gives 31.
    if (n < 1) n = 1;
    if (n > FLAG_COUNT) n = FLAG_COUNT;
    return static_cast<int>(n - 1);
}

int test_session_flag(int index)
{
    const uint8_t* f = run_state().session.user_flags;
    // Eight flags share a byte, lowest bit first: index 11 is bit 3 of byte 1.
    return (f[index / 8] >> (index % 8)) & 1;
}

void set_session_flag(int index, int on)
{
    uint8_t* f = run_state().session.user_flags;
    uint8_t bit = static_cast<uint8_t>(1u << (index % 8));
    if (on)
        f[index / 8] |= bit;
    else
        f[index / 8] &= static_cast<uint8_t>(~bit);
}

// Works on a private position p, one past the last character used, and hands back p - 1. For
// "@F12" p ends at 4 and *pos at 3.
int test_var_condition_of(const USERREC* user, const char* text, size_t* pos)
{
    size_t p = *pos + 1;
    char c = static_cast<char>(upper(text[p]));
    if (c == 'T') {
        *pos = p;
        return 1;
    }
    if (c == 'F') {
        ++p;
        int flag = parse_flag_number(text, &p);
        *pos = p - 1;
        return test_session_flag(flag);
    }
    int32_t a = 0;
    int kind = get_var_of(user, text, &p, &a);
    if (kind < 0) {
        *pos = p > *pos + 1 ? p - 1 : *pos;
        return 0;
    }
    bool is_signed = (kind & VARKIND_SIGNED) != 0;
    char op[3];
    read_operator(text, &p, op);
    int32_t b = 0;
    // The right side may be another variable of the same user; its own signedness is ignored, as
    // the left name decides the comparison.
    if (upper(text[p]) == 'V') {
        ++p;
        if (get_var_of(user, text, &p, &b) < 0) {
            *pos = p - 1;
            return 0;
        }
    } else {
        b = read_number(text, &p, is_signed);
    }
    *pos = p - 1;
    return compare(a, b, is_signed, op) ? 1 : 0;
}

int test_var_condition(const char* text, size_t* pos)
{
    return test_var_condition_of(&run_state().session.user, text, pos);
}

void assign_var(const char* data)
{
    // The null check must come first, and flags are handled before parse_var_name, which has no
    // notion of F.
    if (!data || upper(data[0]) == 'T' || assign_flag(data)) return;
    size_t pos = 0;
    int number = 0;
    int kind = parse_var_name(data, &pos, &number);
    if (kind < 0) return;
    bool is_signed = (kind & VARKIND_SIGNED) != 0;
    char op = data[pos];
    // strchr also finds the terminating zero, so the end of the text needs its own test.
    if (!op || !strchr("=+-*/", op)) return;
    ++pos;
    int32_t operand = 0;
    if (upper(data[pos]) == 'V') {
        ++pos;
        if (get_var(data, &pos, &operand) < 0) return;
    } else if (upper(data[pos]) == 'R') {
        ++pos;
        uint32_t m = read_digits(data, &pos);
        // R10 yields 0..9. A missing or zero limit gives 0 and avoids a modulo by zero.
        operand = m == 0 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(random_32767()) % m);
    } else {
        operand = read_number(data, &pos, is_signed);
    }
    uint8_t* bytes = var_bytes(&run_state().session.user, number, kind);
    int32_t cur = load(bytes, width_of(kind));
    // The result is cut to the variable's width: C5 holding 250 with "+10" gives 260 and stores 4.
    store(bytes, width_of(kind), combine(cur, operand, op, is_signed));
}

void input_var(const char* data)
{
    size_t pos = 0;
    int number = 0;
    // Null data is treated like an invalid name, and nothing is asked for.
    int kind = data ? parse_var_name(data, &pos, &number) : -1;
    if (kind < 0) return;
    bool is_signed = (kind & VARKIND_SIGNED) != 0;
    bool is_long = !(kind & (VARKIND_BYTE | VARKIND_WORD));
    int32_t value = 0;
    // Each branch pairs the conversion with a variable of exactly the type it writes. When no
    // number is converted, the function returns before set_var and the old value stays.
    if (is_long && is_signed) {
        long v = 0;
        if (input_scanf("%ld", &v) == 1)
            value = static_cast<int32_t>(v);
        else
            return;
    } else if (is_long) {
        unsigned long v = 0;
        if (input_scanf("%lu", &v) == 1)
            value = static_cast<int32_t>(v);
        else
            return;
    } else if (is_signed) {
        int v = 0;
        if (input_scanf("%d", &v) == 1)
            value = v;
        else
            return;
    } else {
        unsigned v = 0;
        if (input_scanf("%u", &v) == 1)
            value = static_cast<int32_t>(v);
        else
            return;
    }
    // set_var keeps only the low bits, so 300 entered for a byte variable stores 44.
    set_var(number, kind, value);
}

void format_var(const char* text, size_t* pos, char* out, size_t size)
{
    // Emptied first so that every early return leaves a valid empty string; a zero size forbids
    // even that write.
    if (size) out[0] = 0;
    size_t p = *pos;
    char c = static_cast<char>(upper(text[p]));
    if (c == 'T' || !text[p]) return;
    if (c == 'F') {
        ++p;
        int flag = parse_flag_number(text, &p);
        const char* first = text + p;
        // A flag code carries two texts, each closed by '~': "F3yes~no~" prints "yes" when flag 3
        // is set and "no" otherwise, ending on the second '~'.
        const char* mid = strchr(first, '~');
        const char* end = mid ? strchr(mid + 1, '~') : nullptr;
        // Without both tildes nothing is printed and only the flag number is consumed.
        if (!end) {
            *pos = p - 1;
            return;
        }
        const char* from = test_session_flag(flag) ? first : mid + 1;
        size_t len = static_cast<size_t>((test_session_flag(flag) ? mid : end) - from);
        snprintf(out, size, "%.*s", static_cast<int>(len), from);
        *pos = static_cast<size_t>(end - text);
        return;
    }
    int32_t v = 0;
    int kind = get_var(text, &p, &v);
    *pos = p > *pos ? p - 1 : *pos;
    if (kind < 0) return;
    bool is_signed = (kind & VARKIND_SIGNED) != 0;
    // get_var does not sign-extend, so the narrowing casts restore the sign: a stored byte 255
    // prints as -1.
    if (is_signed && (kind & VARKIND_BYTE))
        snprintf(out, size, "%d", static_cast<int8_t>(v));
    else if (is_signed && (kind & VARKIND_WORD))
        snprintf(out, size, "%d", static_cast<int16_t>(v));
    else if (is_signed)
        snprintf(out, size, "%ld", static_cast<long>(v));
    else if (kind & (VARKIND_BYTE | VARKIND_WORD))
        snprintf(out, size, "%u", static_cast<unsigned>(v));
    else
        snprintf(out, size, "%lu", static_cast<unsigned long>(static_cast<uint32_t>(v)));
}

void set_random_source(int (*source)()) { random_source = source; }

// The mask keeps the low 15 bits, so a wider or negative source value still lands in 0..32767.
int random_32767() { return (random_source ? random_source() : rand()) & 0x7FFF; }
