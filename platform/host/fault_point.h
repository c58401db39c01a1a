// Named points between the steps of a write that spans several files (a
// record and its index entry, the renames of a pack). A test installs a
// handler that ends the process at one of them, to show that whatever a
// crash there leaves is repaired by the next open. Without a handler (the
// programs never install one) a point costs one test of a pointer.
#pragma once

using FAULTHANDLER = void (*)(const char* point);

// Installs handler (null removes it); it runs at every fault_point.
void set_fault_handler(FAULTHANDLER handler);
void fault_point(const char* point);
