// The sysop's console while the prompt file loads at start-up and at the
// waiting-for-call screen: the loading line, the list of internal prompts
// the file lacks and, with DISPUSR, the list of custom prompt names.
#pragma once

// Row 11 cleared, "Loading PROMPTS.TXT - " on row 12 (activity 1 or less).
void show_prompt_loading(const char* file_name);
// After a load: the missing and custom lists and the node-0 screen reset.
void report_prompts_loaded();
