// The voting booth: question files "<name>.vte" in the system directory,
// and the voting menu commands.
//
// VOTEFILE layout (little-endian):
//   0 vote_sacs char[81]   81 add_sacs char[81]   162 question char[81]
// 243 counters u32[27] (0: voter records, n: votes for choice n)
// 351 CHOICEREC char[71] x 1..26, then a 71-byte record whose first byte is 0
// then VOTER records (37 bytes), sorted by name without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are little-endian");

constexpr long VOTE_COUNTERS_OFFSET = 243;
constexpr long VOTE_CHOICES_OFFSET = 351;
constexpr int VOTE_COUNTERS = 27;
constexpr int VOTE_MAX_CHOICES = 26;
constexpr size_t VOTE_CHOICE_SIZE = 71;

#pragma pack(push, 1)

//  0 name char[36] (alias, upper case)   36 choice u8 (1..26)
struct VOTER {
    char name[36];
    uint8_t choice;
};

#pragma pack(pop)

static_assert(sizeof(VOTER) == 37);
static_assert(offsetof(VOTER, name) == 0);
static_assert(offsetof(VOTER, choice) == 36);

// Removes the user's voter record (name compared without regard to case)
// from every question file, taking the vote off the counter of its choice
// and off counter 0. A file that cannot be opened or is malformed is
// skipped (and logged). Each file is rewritten through a new file renamed
// into place, so a failure leaves it whole.
void remove_user_votes(const char* name);
