// The tests' stand-in outside transfer program
// (tests/files/protocols/standin) as a record of prtcls.dat, for tests of
// the commands that run outside protocols.
#pragma once

#include <string>

#include "files/protocols/protocols.h"
#include "layouts/text_field.h"
#include "tests/support/short_program_name.h"

// Protocol S, "Stand-in", of the default record's log format with the log
// DSZ.LOG: its upload command (download command with download set) is the
// stand-in, linked under a short name in dir, and then arguments. False when
// the link could not be made or the command does not fit the record.
inline bool standin_protocol(const std::string& dir, const std::string& arguments, bool download, PROTOCOL* p)
{
    default_protocol(p);
    set_text_field(p->name, "Stand-in");
    p->key = 'S';
    std::string program = short_program_name(dir, "proto", VL_BINARY_DIR "/bin/vl_test_protocol");
    std::string command = program + " " + arguments;
    if (program.empty() || command.size() >= sizeof p->upload_cmd) return false;
    set_text_field(download ? p->download_cmd : p->upload_cmd, command.c_str());
    set_text_field(p->log_file, "DSZ.LOG");
    return true;
}

// prtcls.dat holding that one record.
inline std::string protocol_file_of(const PROTOCOL& p)
{
    std::string bytes("\x01\x00", 2);
    bytes.append(reinterpret_cast<const char*>(&p), sizeof p);
    return bytes;
}
