#include "extras/settings/user_settings.h"

namespace {

ChangeUserSettingFn g_change = nullptr;

}  // namespace

void install_change_user_setting(ChangeUserSettingFn fn) { g_change = fn; }

int16_t change_user_setting(const char* spec, uint16_t setting) {
    return g_change != nullptr ? g_change(spec, setting) : 0;
}
