/*
 * Stores and loads two structures by handing their address and full size to the record-image
 * functions, whose result is passed on unchanged. Changing a structure's size therefore changes
 * the length requested.
 */
#include "session/records/session_file.h"

#include "session/records/record_image.h"

int write_session_file(const char* path, const SESSION& s) {
    return write_record_image(path, &s, sizeof s, 1);
}

int read_session_file(const char* path, SESSION& s) {
    return read_record_image(path, &s, sizeof s);
}

int write_sysstat_file(const char* path, const SYSSTAT& st) {
    return write_record_image(path, &st, sizeof st, 0);
}

int read_sysstat_file(const char* path, SYSSTAT& st) {
    return read_record_image(path, &st, sizeof st);
}
