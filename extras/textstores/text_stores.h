// The users' personal text stores (signs, anns, resumes, rsigns in the
// system directory): texts appended with a closing NUL, addressed by
// offsets in the user records, packed by the maintenance event.
#pragma once

#include <cstdint>

// Kinds of pack_text_store.
constexpr int16_t PACKSTORE_SIGNS = 1;
constexpr int16_t PACKSTORE_ANNS = 2;
constexpr int16_t PACKSTORE_RESUMES = 3;
constexpr int16_t PACKSTORE_RSIGNS = 4;

// Rewrites store kind (1..4) with only the texts that user records point
// to, and moves the users' offsets. Nothing is done until the text stores
// are installed.
void pack_text_store(int16_t kind);

using PackTextStoreFn = void (*)(int16_t kind);
void install_pack_text_store(PackTextStoreFn fn);
