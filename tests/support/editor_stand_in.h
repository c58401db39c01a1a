// The message editor as a test plays it: it records what msgtmp held and
// the flags it was given, then leaves the text the test chose in msgtmp (an
// empty text: no msgtmp, the caller abandoned it). Installed into the
// message base as both editing members; install_editor_stand_in takes the
// host path of msgtmp's directory.
#pragma once

#include <unistd.h>

#include <string>

#include "session/providers/message_base.h"
#include "tests/support/host_files.h"

struct EDITORSTANDIN {
    std::string dir;     // host path of the temporary directory
    std::string saw;     // msgtmp as the editor found it
    std::string writes;  // the text the caller saves ("" abandons)
    int flags = -1;      // the flags of the last edit, -1 before one
};

inline EDITORSTANDIN editor_stand_in;

inline int stand_in_edit_message_file(int flags)
{
    EDITORSTANDIN& e = editor_stand_in;
    e.flags = flags;
    std::string path = e.dir + "/msgtmp";
    e.saw = read_host_file(path, "");
    if (e.writes.empty()) {
        unlink(path.c_str());
        return 255;
    }
    write_host_file(path, e.writes);
    return 0;
}

inline int stand_in_edit_new_message_file(int flags)
{
    unlink((editor_stand_in.dir + "/msgtmp").c_str());
    return stand_in_edit_message_file(flags);
}

inline void install_editor_stand_in(const std::string& dir)
{
    editor_stand_in = EDITORSTANDIN{};
    editor_stand_in.dir = dir;
    MESSAGEBASE t = message_base();
    t.edit_message_file = stand_in_edit_message_file;
    t.edit_new_message_file = stand_in_edit_new_message_file;
    install_message_base(t);
}
