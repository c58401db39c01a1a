// The temporary files of record writes ("<name>.$<pid>" beside the record,
// renamed over it once whole). A node that was killed in the middle of a
// write leaves one behind; the record itself is still the old, whole one.
#pragma once

// Deletes, in the DOS directory, every "<name>.$<pid>" whose process no
// longer runs (own_too: also this process's own). Returns how many went;
// each is logged.
int remove_stale_record_temps(const char* dos_directory, int own_too);

// remove_stale_record_temps of the directories the node writes records in:
// CONFIG.DAT's, the system directory and the temporary directory.
void remove_node_record_temps(int own_too);
