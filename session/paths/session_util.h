// Colours, prompted-input text and the caller's time left.
#pragma once

#include <cstdint>

// Sets the output colour to entry n (0..28) of the configuration's colour
// table through the terminal's colour routine; other n change nothing.
void set_color(int n);

// Prints the text in colour 0 (Default prompt), then sets colour 3 (Default
// response) for the answer that follows.
void print_input_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Seconds the caller has left: time_limit - (now - logon_time + time_today),
// cut to the next event when that is nearer. May be 0 or negative.
int32_t get_time_left();
