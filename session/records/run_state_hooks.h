// Connects the file layer to the run state: the node number and the
// activity code it reads and stores are those of run_state().
#pragma once

// Installs the node-number, activity and redisplay hooks of the file layer
// (the other file-layer hooks keep what is installed).
void install_run_state_file_hooks();
