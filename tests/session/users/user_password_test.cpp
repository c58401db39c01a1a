/*
 * Sets and checks passwords on records held in memory, without touching the user file. A record
 * can have no password, an old one in clear text or a salted Argon2id hash, and setting a password
 * moves it between these states.
 */
#include <chrono>

#include "tests/session/users/users_fixture.h"

TEST_F(UserBase, PasswordsAreHashedAndComparedWithoutCase)
{
    USERREC u = make_user("A", "B");
    ASSERT_EQ(set_user_password(&u, "Secret9"), 0);
    EXPECT_EQ(u.pw_hash_version, PW_HASH_ARGON2ID_V1);
    // The clear text field is wiped once the hash is stored.
    for (char c : u.password) EXPECT_EQ(c, 0);
    EXPECT_EQ(check_user_password(&u, "SECRET9"), 1);
    EXPECT_EQ(check_user_password(&u, "secret9"), 1);
    EXPECT_EQ(check_user_password(&u, "secret8"), 0);
    EXPECT_EQ(check_user_password(&u, ""), 0);
    // The copy gets the same password again, so only the new salt can make the hashes differ.
    USERREC v = u;
    ASSERT_EQ(set_user_password(&v, "Secret9"), 0);
    EXPECT_NE(memcmp(u.pw_salt, v.pw_salt, PW_SALT_BYTES), 0);  // a fresh salt each time
    EXPECT_NE(memcmp(u.pw_hash, v.pw_hash, PW_HASH_BYTES), 0);
}

TEST_F(UserBase, AnEmptyStoredPasswordNeverMatches)
{
    USERREC u = make_user("A", "B");
    EXPECT_EQ(user_has_password(&u), 0);
    EXPECT_EQ(check_user_password(&u, ""), 0);
    EXPECT_EQ(check_user_password(&u, "x"), 0);
    ASSERT_EQ(set_user_password(&u, "x"), 0);
    // Setting an empty password removes the hash, so not even the earlier "x" matches.
    ASSERT_EQ(set_user_password(&u, ""), 0);
    EXPECT_EQ(u.pw_hash_version, PW_HASH_NONE);
    EXPECT_EQ(check_user_password(&u, "x"), 0);
}

TEST_F(UserBase, AClearTextPasswordOfOlderDataStillMatchesUntilRehashed)
{
    USERREC u = make_user("A", "B");
    set_text_field(u.password, "OLDPW");
    EXPECT_EQ(user_password_in_clear(&u), 1);
    EXPECT_EQ(check_user_password(&u, "oldpw"), 1);
    EXPECT_EQ(check_user_password(&u, "oldp"), 0);
    ASSERT_EQ(set_user_password(&u, "oldpw"), 0);
    EXPECT_EQ(user_password_in_clear(&u), 0);
    EXPECT_EQ(u.password[0], 0);
}

TEST_F(UserBase, TheRealParametersAreUsedOutsideTests)
{
    // Zeros select the real cost in place of the fixture's cheap one.
    set_password_hash_cost(0, 0);
    USERREC u = make_user("A", "B");
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(set_user_password(&u, "Real"), 0);
    auto t1 = std::chrono::steady_clock::now();
    EXPECT_EQ(check_user_password(&u, "REAL"), 1);
    // A cheap hash would not match a real one.
    set_password_hash_cost(1, 8192);
    // The check hashes at the cost now set, so a password only matches under the cost it was
    // stored with.
    EXPECT_EQ(check_user_password(&u, "REAL"), 0);
    printf("Argon2id v1 (2 passes, 16 MiB): %.1f ms\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
}
