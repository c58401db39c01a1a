#include "messages/editor/editor.h"

int edit_fullscreen(const char*, int) { return -1; }
