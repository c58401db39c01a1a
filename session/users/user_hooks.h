// What the user base needs from layers above it (node queues, the user
// editor, the message base, the waiting-for-call screen). The owning layers
// install their functions at start-up; a null member means the default
// given beside it.
#pragma once

#include <cstdint>

#include "layouts/userrec.h"

// Node message types the user base sends.
inline constexpr int NODEMSG_USERS_MOVED = 3;  // no data
inline constexpr int NODEMSG_USER_SAVED = 4;   // data: the 2-byte record index
inline constexpr int NODE_ALL_OTHERS = -1;

struct USERHOOKS {
    // Sends a node message (send_node_msg). Default: nothing.
    void (*send_node_msg)(int type, int node, const void* data, int length);
    // The user editor's copy of record index, when the editor has that very
    // record open (it may hold unsaved changes), else null. Default: null.
    const USERREC* (*editor_record)(long index);
    // The user editor re-finds the record of its panel after records moved.
    // Default: nothing.
    void (*refind_editor_record)();
    // Clears the last-read records of a user number in every area
    // (reset_user_lastreads). Default: nothing.
    void (*reset_user_lastreads)(uint16_t user_number);
    // A text on the waiting-for-call status line. Default: nothing.
    void (*show_wfc_status)(const char* text);
};

// Installs the non-null members of hooks (the others stay as installed, so
// several layers can each install their own); null restores every default.
void set_user_hooks(const USERHOOKS* hooks);
const USERHOOKS& user_hooks();
