// Colours, prompted-input text and the caller's time left.
#pragma once

#include <cstdint>
#include <ctime>

// Sets the output colour to entry n (0..28) of the configuration's colour
// table through the terminal's colour routine; other n change nothing.
void set_color(int n);

// Prints the text in colour 0 (Default prompt), then sets colour 3 (Default
// response) for the answer that follows.
void print_input_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Seconds the caller has left: time_limit - (now - logon_time + time_today),
// cut to the next event when that is nearer. May be 0 or negative.
int32_t get_time_left();

// Output still queued for the caller is thrown away (the caller has
// answered a pause before it was all sent, or the call has gone).
void discard_unsent_output();

// 00:00:00 local time of the day that holds t.
time_t get_day_start(time_t t);
