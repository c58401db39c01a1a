// Upload intake: menu command 406. With a directory path ending in a
// backslash as data, the files the caller sends are received into that
// directory (message attachments); otherwise into the file area the data
// names. Returns when the transfer has ended.
#pragma once

void upload_files(const char* data);

// The upload layer installs its command here; until then nothing is
// received. Null restores "nothing done".
using UploadFilesFn = void (*)(const char* data);
void install_upload_files(UploadFilesFn fn);
