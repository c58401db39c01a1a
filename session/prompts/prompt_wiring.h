// Fills this module's seams with the modules already built: the SACS
// evaluator (conditions of prompt lines and list files), the user variables
// (the v code, choose_into_variable) and the user count (the % code).
#pragma once

void install_prompt_service_hooks();
