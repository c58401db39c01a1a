// The statistics screens of menu commands 40, 44, 45, 46 and 48. Their lists
// are laid out by prompts of the prompt file (a header and one formatted
// prompt per entry); the usage graph draws its two bar charts itself.
// Aliases, real names and cities that callers typed print as text: their
// colour and display codes never run on these screens.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "layouts/userrec.h"

// Kinds of the top list.
enum TOPKIND : int {
    TOP_UPLOADS = 0,
    TOP_DOWNLOADS = 1,
    TOP_POSTS = 2,
    TOP_CALLS = 3,
};
inline constexpr int TOP_COUNT_MAX = 1000;

struct TOPENTRY {
    std::string alias;
    uint32_t value;
};

// The value of that kind of a record.
uint32_t top_value(const USERREC& user, int kind);
// Puts an entry into a list kept largest first of at most count entries.
// An entry that ties with listed ones goes after them, so among equal
// values the user found first in the user file stays first.
void insert_top_entry(std::vector<TOPENTRY>& list, size_t count, const char* alias, uint32_t value);

// Data: kind and count as two decimal numbers (defaults 0 and 10).
void top_users(const char* data);
void list_calls_today();
// by_real_name: match and list by real name instead of alias.
void list_users(int by_real_name);
void show_credits();
void usage_graph();

// The minutes of every hour of the day and every weekday (0 = Sunday) that
// passed from start to now, in local time.
void usage_buckets(time_t start, time_t now, uint32_t hours[24], uint32_t days[7]);

// The user list's pattern from what the caller typed: "*" for nothing,
// "*text*" for a text without wildcards shorter than 34 characters, else
// the text as it is.
std::string user_list_pattern(const char* typed);

struct MENUCMD;
int top_users_command(MENUCMD* command);    // 40
int calls_today_command(MENUCMD* command);  // 44
int user_list_command(MENUCMD* command);    // 45
int credits_command(MENUCMD* command);      // 46
int usage_graph_command(MENUCMD* command);  // 48
