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
#include <string>
#include <vector>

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

// The "*.vte" file names of the system directory, in directory order.
std::vector<std::string> list_vote_questions();

// Menu commands 170 (vote), 171 (results: "name n area"), 172 (create),
// 173 (delete a choice: data "name letter", or asked), 174-177 (change the
// vote SACS, the add SACS, the question, a choice), 178 (print the data
// when the user has a question left to vote on) and 179 (delete a picked
// question). Question names are 1 to 8 characters of a plain file name.
struct MENUCMD;
int vote_command(MENUCMD* command);
int show_vote_results_command(MENUCMD* command);
int create_vote_question_command(MENUCMD* command);
int delete_vote_choice_command(MENUCMD* command);
int modify_vote_question_command(MENUCMD* command);
int check_unvoted_command(MENUCMD* command);
int delete_vote_question_command(MENUCMD* command);
