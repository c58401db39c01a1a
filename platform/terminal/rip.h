#pragma once
// RIP graphics: recognising RIPscrip terminals, sending RIP command lines
// and files unchanged (never wrapped, never counted for paging), and the
// reset of the caller's RIP screen to an 80 x 43 text window.

// The caller's RIP screen reset: reset windows, then an 80 x 43 text window.
constexpr const char RIP_RESET_LINE[] = "!|*|w0000271610";
// Rows of a RIP caller's text window.
constexpr int RIP_TERM_ROWS = 43;
// Seconds rip_detect waits for the terminal's answer.
constexpr int RIP_DETECT_SECONDS = 30;

void rip_newline();
void rip_send_line(const char* text);
void rip_send_file(const char* path);
void rip_detect();
void rip_reset_screen();
void rip_prompt_file(char* destination);
int rip_prompts_exist();
