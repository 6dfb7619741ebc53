/*
 * Checks error values: construction leaves code 0 and empty text, set cuts text to 80 characters,
 * and a default fills only what is still empty.
 */
#include "mdm/znmdmerror.h"

#include <string>

#include <gtest/gtest.h>

TEST(ZnMdmError, ConstructedEmptyAndTextCutTo80)
{
    ZnMdmError e;
    znMdmErrorConstruct(&e);
    EXPECT_EQ(znMdmErrorGetCode(&e), 0u);
    EXPECT_STREQ(znMdmErrorGetText(&e), "");
    const std::string longText(100, 'x');
    // 100 characters are set and only 80 are kept.
    znMdmErrorSet(&e, 500, longText.c_str());
    EXPECT_EQ(znMdmErrorGetCode(&e), 500u);
    EXPECT_EQ(std::string(znMdmErrorGetText(&e)), std::string(80, 'x'));
    // A null text clears the text to an empty string.
    znMdmErrorSet(&e, 0, nullptr);
    EXPECT_STREQ(znMdmErrorGetText(&e), "");
}

TEST(ZnMdmError, DefaultFillsOnlyWhatTheCallbackLeftEmpty)
{
    struct Case {
        uint32_t code;
        const char* text;
        uint32_t wantCode;
        const char* wantText;
    };
    // Code and text are filled independently: the code only when it is 0, the text only when it is
    // empty.
    const Case cases[] = {
        {0, "", 513, "default"},
        {599, "", 599, "default"},
        {0, "own", 513, "own"},
        {599, "own", 599, "own"},
    };
    for (const Case& c : cases) {
        ZnMdmError e;
        znMdmErrorConstruct(&e);
        znMdmErrorSet(&e, c.code, c.text);
        znMdmErrorSetDefault(&e, 513, "default");
        EXPECT_EQ(znMdmErrorGetCode(&e), c.wantCode);
        EXPECT_STREQ(znMdmErrorGetText(&e), c.wantText);
    }
}
