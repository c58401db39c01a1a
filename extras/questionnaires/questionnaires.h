// Questionnaires: scripts "<name>.qst" of the system directory that ask the
// caller questions and write what the sysop wants to keep into
// "<name>.asw" beside them, one record per caller starting with the line
// "*** <alias> answered questionaire on <asctime>".
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Menu command 150: data "<name> [?]" ('?': a caller answers only once).
struct MENUCMD;
int answer_questionnaire_command(MENUCMD* command);
// Menu command 151: data "<name> [all|?|V]": the caller's own record, every
// record, a user asked for, or the user the message reader remembers.
int view_answers_command(MENUCMD* command);

// Numeric input by a mask: '#' takes a digit, every other character is
// shown and stored as it is. Into out (the mask's length + 1 bytes).
void masked_input(const char* mask, char* out, size_t size);
