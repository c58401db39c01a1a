// A question file as one image in memory: read whole under the deny-all
// open, changed, and written back through "<name>.vt~" renamed over it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "extras/voting/voting.h"

struct VOTEIMAGE {
    std::vector<uint8_t> bytes;
    int choices = 0;  // 1..26 choice records before the terminator
    long voters = 0;  // offset of the first voter record
};

// Opens the question file "r+b" and holds it. A node that waited for the
// file while another replaced it opens the new file again, so it never
// works on the image a rename has already left behind. Null when it is
// missing or the wait was given up.
FILE* open_vote_file(const char* path);

// Reads the whole file; false when it is not a question file (shorter than
// its fixed part, no terminator within 26 choices, beyond 16 MiB). A
// partial record at the end is dropped. The counters are recounted from the
// voter records, which are what the file holds of each vote: counters
// beyond the records never show up or survive a rewrite.
bool load_vote_image(FILE* f, VOTEIMAGE& image);

// The one change of choices and voters. code 1..26: the vote of the user
// named by text is that choice (a new voter is inserted in name order,
// upper-cased); 0: the user's vote is removed; -n: choice n is removed with
// its voters and its counter, higher choices move down one, or, when there
// is no choice n and fewer than 26, text becomes the new last choice.
// false when nothing changed.
bool update_vote_image(VOTEIMAGE& image, const char* text, int code);

// Writes the image beside the file and renames it over the file (the
// caller still holds the open file). false when that failed (the file is
// then unchanged).
bool store_vote_image(const char* path, const VOTEIMAGE& image);

// update_vote_image on the file at path, held from the read to the rename.
// 1 changed, 0 nothing to change, -1 missing or damaged (logged).
int update_vote_file(const char* path, const char* text, int code);

// Fields of an image.
std::string vote_text(const VOTEIMAGE& image, long offset, size_t size);
std::string vote_choice(const VOTEIMAGE& image, int n);  // n 1..choices
uint32_t vote_counter(const VOTEIMAGE& image, int n);    // n 0..26
int voter_count(const VOTEIMAGE& image);
VOTER voter_at(const VOTEIMAGE& image, int i);
// The user's choice (1..26), 0 when the user has not voted.
int find_user_vote(const VOTEIMAGE& image, const char* name);
