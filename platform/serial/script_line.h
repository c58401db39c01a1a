#pragma once
// A scripted line for tests: the far end is the test itself.  It delivers
// bytes the test feeds, keeps what the program sends, and holds whatever
// input signals the test sets.  A script runs steps as the program's output
// arrives, one step a line:
//   expect TEXT     wait until the program has sent TEXT (from where the
//                   last match ended)
//   send TEXT       deliver TEXT to the program
//   carrier on|off  set DCD
//   cts on|off      set CTS
// TEXT takes the escapes \r \n \t \\ and \xHH.

#include "platform/serial/line.h"
#include <cstdint>

LINE create_script_line();
// Whether line is a scripted line.
bool is_script_line(const LINE* line);
// 0 = loaded, -1 = a line of the script is not understood (nothing loaded).
int load_line_script(LINE* line, const char* script);
// 1 when every step of the script has run.
int line_script_done(LINE* line);
void feed_script_line(LINE* line, const void* bytes, int count);
void set_script_signals(LINE* line, uint8_t signals);
// Bytes the program sent (and that are not yet taken); returns the count.
int take_script_output(LINE* line, uint8_t* buf, int max);
// Output signals the program holds (LINE_DTR | LINE_RTS).
uint8_t script_output_signals(LINE* line);
uint32_t script_line_rate(LINE* line);
// Bytes write accepts from now on before it reports a full buffer; -1 = any.
void set_script_room(LINE* line, int bytes);
// Breaks the line: every read and write returns -1 from now on.
void break_script_line(LINE* line);
