// vl_store_users alone: the index keys of names and their comparison.
#include <cstdio>

#include "store/users/users.h"

int main()
{
    if (user_name_key("Ann Sysop") != user_name_key("ANN SYSOP") || user_name_key("Ann") == user_name_key("Bob") ||
        !same_user_name("ann sysop", "Ann Sysop") || same_user_name("Ann", "Anne")) {
        std::fprintf(stderr, "the name keys are wrong\n");
        return 1;
    }
    return 0;
}
