// Questions asked with single keys. The prompt's head holds the answer
// keys; its body is cut by lines that begin with '~' into section A (the
// question, or the help of a choice prompt), section B (the answer echo, or
// the question of a choice prompt) and section C (the echo of a choice, or
// the text of a setting changed without asking).
#pragma once

#include <cstdint>

// prompt_choice_num: the caller typed a number instead of a key.
inline constexpr int CHOICE_NUMBER_TYPED = 2000;

// Modes: 0 no default (Enter ignored); 1 Enter = key 1; 2 Enter = key 2;
// 3, 4, 5 three keys with Enter = key 1, 2 or 3.
// 1 key 1, 0 key 2, 2 key 3, -1 the call ended; 0 when the prompt has no
// definition (nothing is asked).
int prompt_yes_no_data(uint16_t n, uint16_t mode, const char* text);
int prompt_yes_no(uint16_t n, uint16_t mode);
// The yes/no prompt behind a SACS: asked only of a caller who passes it
// without input, then granted when it passes with input (else access
// denied).
int prompt_yes_no_sacs(int prompt, const char* sacs, int default_answer);
int get_yes_no(uint16_t mode);
void print_choice_answer(uint16_t n, uint16_t answer);
void print_choice_prompt(uint16_t n, uint16_t count, const char* letters, uint16_t number);
// The result letter of the chosen position; -1 when the call ended or the
// prompt has no definition. deflt: 1-based position Enter takes, 0 none.
int prompt_choice(uint16_t n, uint16_t count, const char* letters, uint16_t deflt, uint16_t number);
int prompt_choice_num(uint16_t n, uint16_t count, const char* letters, uint16_t deflt, uint16_t number, uint16_t* out);
// The result letter of a key; 0 after a typed number was scanned with
// format into out; -1 on Enter without digits, the end of the call, or no
// definition.
int prompt_key_or_number(uint16_t n, const char* letters, const char* format, void* out);
int find_key_index(int key, const char* list, uint16_t count);
void choose_into_variable(const char* data);
void cut_at_quote(char* text);
void restore_quote(char* text);
