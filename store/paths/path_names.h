// Internal to the session utilities: picking DOS path names apart.
#pragma once

// The part of a DOS path after its last backslash or drive colon (the
// whole path when it has neither).
const char* last_path_component(const char* path);
