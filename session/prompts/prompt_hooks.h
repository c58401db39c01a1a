// What the prompts, display codes and display files need from modules that
// are built later or above them. The owning modules install their functions
// at start-up; a null member means the default given beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

struct PROMPTHOOKS {
    // SACS condition for the current user without asking (sacs_evaluate).
    // Default 0: conditional texts are not shown.
    int (*sacs_evaluate)(const char* condition);
    // SACS test; ask 0 = no questions to the caller (sacs_test). Default 0.
    int (*sacs_test)(const char* condition, int ask);
    // A number from 0 to n - 1 for the choice among definitions.
    // Default: the C library's random().
    uint32_t (*random_below)(uint32_t n);
    // Runs a command the sysop wrote (run_command). Default: nothing, -1.
    int (*run_command)(int flags, const char* command);
    // Shows a display specification of the menu engine (show_display_spec).
    // Default: a single name is shown with display_file.
    void (*show_display_spec)(const char* spec);
    // Entries of userrec.idx. Default 0.
    uint32_t (*count_users)();
    // Name of the current file area, message area, file or message group
    // (kind 0 message, 1 file), into dest of size bytes. Default: empty.
    void (*get_file_area_name)(char* dest, size_t size);
    void (*get_msg_area_name)(char* dest, size_t size);
    void (*get_group_name)(int kind, char* dest, size_t size);
    // Next line of a quotes file (null: the default file). Default: empty.
    void (*get_quote_line)(const char* file, char* dest, size_t size);
    // Name of transfer protocol number p (0 = none). 0 when found, else -1
    // (the default).
    int (*get_protocol_name)(uint8_t p, char* dest, size_t size);
    // A user or session variable code after 'v'; returns the code's last
    // character. Default: prints nothing, the code is the 'v' alone.
    const char* (*format_var)(const char* code, char* dest, size_t size);
    // Stores value into user variable var of the given kind (set_var).
    // Default: nothing.
    void (*set_var)(int var, int kind, int value);
    // 1 when the port rate is locked. Default 0.
    int (*is_port_locked)();
    // Start of the local day holding t (get_day_start). Default: local midnight.
    time_t (*get_day_start)(time_t t);
    // The user's age from the birthday (calc_age). Default: from MMDDYYYY
    // and the local date.
    int (*calc_age)(const char* birthday);
    // The user's post, file and KB ratios. Default 0.
    uint16_t (*calc_post_ratio)();
    uint16_t (*calc_file_ratio)();
    uint16_t (*calc_kb_ratio)();
    // Phone digits as (AAA)PPP-NNNN (format_phone). Default: that layout
    // for ten digits, else the digits as they are.
    void (*format_phone)(const char* digits, char* dest, size_t size);
};

// Installs the non-null members (others stay as they are); null puts every
// member back to its default.
void set_prompt_hooks(const PROMPTHOOKS* hooks);
const PROMPTHOOKS& prompt_hooks();

// Calls of the seams with their defaults.
int hook_sacs_evaluate(const char* condition);
int hook_sacs_test(const char* condition, int ask);
uint32_t hook_random_below(uint32_t n);
time_t hook_get_day_start(time_t t);
int hook_calc_age(const char* birthday);
void hook_format_phone(const char* digits, char* dest, size_t size);
