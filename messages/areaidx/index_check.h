// The node's start-up check of an area index, on the console.
#pragma once

// rebuild_area_index with what it did on the screen ("Building <path> - n
// areas"); an index that cannot be written ends the program ("Error
// creating <path>", errorlevel 1).
void check_area_index(int kind);
