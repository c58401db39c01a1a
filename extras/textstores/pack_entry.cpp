/*
 * Hands a pack request to the installed function; with none, nothing happens.
 */
#include "extras/textstores/text_stores.h"

namespace {

PackTextStoreFn g_pack = nullptr;

}  // namespace

void install_pack_text_store(PackTextStoreFn fn) { g_pack = fn; }

void pack_text_store(int16_t kind)
{
    if (g_pack != nullptr) g_pack(kind);
}
