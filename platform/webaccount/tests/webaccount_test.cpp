/*
 * Checks the web account store against a fresh state folder for each test. SetUp points
 * PLATFORM_STATE_DIR at a "state" entry inside a new scratch folder, so every test starts with no
 * accounts file. One test writes, overwrites and reads back passwords, then inspects the stored
 * file. The other drives the length limits and the missing-account path.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/webaccount/webaccount.h"
#include "testing/spawned_process.h"

namespace {

class WebAccount : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        setenv("PLATFORM_STATE_DIR", scratch.file("state").c_str(), 1);
    }
    zntest::ScratchDir scratch;
};

TEST_F(WebAccount, UpdatedPasswordsAreReadBackFromAPrivateFileWithoutTheirText)
{
    char reply[WEB_ACCOUNT_REPLY_FIELD];
    // Stored raw, the space and newline in this password would break the line format; the hex form
    // keeps the whole record on one line.
    ASSERT_EQ(formUpdatePasswordApi("root", "s3cret pass\nword", reply), 0);
    EXPECT_STREQ(reply, "SUCCESS");
    ASSERT_EQ(formUpdatePasswordApi("user", "other", reply), 0);
    ASSERT_EQ(formUpdatePasswordApi("root", "new secret", reply), 0);

    char password[WEB_ACCOUNT_PASSWORD_FIELD];
    EXPECT_EQ(formGetUserPasswordApi("root", password), 0);
    EXPECT_STREQ(password, "new secret");
    EXPECT_EQ(formGetUserPasswordApi("user", password), 0);
    EXPECT_STREQ(password, "other");

    std::string file = zntest::readWholeFile(webAccountPath());
    // Because both fields are stored as hex, no password text such as "secret" can appear in the
    // file.
    EXPECT_EQ(file.find("secret"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(webAccountPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(WebAccount, UnknownAccountAndBadArgumentsFail)
{
    char password[WEB_ACCOUNT_PASSWORD_FIELD] = "x";
    // No file exists yet, so load reports an empty set, the lookup misses, and the field is
    // cleared to "".
    EXPECT_EQ(formGetUserPasswordApi("root", password), -1);
    EXPECT_STREQ(password, "");

    char reply[WEB_ACCOUNT_REPLY_FIELD];
    std::string longName(128, 'u');
    std::string longPassword(256, 'p');
    EXPECT_EQ(formUpdatePasswordApi("", "p", reply), -1);
    EXPECT_STRNE(reply, "SUCCESS");
    // A 128-character name is one past the 127 limit. A 256-character password leaves no room for
    // the NUL in the 256-byte field.
    EXPECT_EQ(formUpdatePasswordApi(longName.c_str(), "p", reply), -1);
    EXPECT_EQ(formUpdatePasswordApi("root", longPassword.c_str(), reply), -1);
    EXPECT_STRNE(reply, "SUCCESS");
    // None of the rejected updates saved anything, so root is still unknown.
    EXPECT_EQ(formGetUserPasswordApi("root", password), -1);
    // 255 characters plus the NUL fill the field exactly, which makes this the longest password
    // accepted.
    std::string longest(255, 'p');
    EXPECT_EQ(formUpdatePasswordApi("root", longest.c_str(), reply), 0);
    EXPECT_EQ(formGetUserPasswordApi("root", password), 0);
    EXPECT_EQ(std::string(password), longest);
}

}  // namespace
