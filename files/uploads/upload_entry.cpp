/*
 * Forwards uploads to an installed handler; without one, calls do nothing.
 */
#include "files/uploads/uploads.h"

namespace {

UploadFilesFn g_upload = nullptr;

}  // namespace

void install_upload_files(UploadFilesFn fn) { g_upload = fn; }

void upload_files(const char* data)
{
    if (g_upload != nullptr) g_upload(data);
}
