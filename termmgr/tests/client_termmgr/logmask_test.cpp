/*
 * Feeds each sample line through znMegacoLogMaskSecrets and expects only auth/key and auth/random
 * values, in either case, to become asterisks of the same length, while near-miss names and other
 * text stay as they were.
 */
#include <string>

#include <gtest/gtest.h>

#include "megaco/common/transport/znmegacologmask.h"

namespace {

struct MaskCase {
    const char* text;
    const char* masked;
};

TEST(LogMask, SecretValuesAreMaskedAndEverythingElseStays)
{
    const MaskCase cases[] = {
        {"TS{auth/key=abc123,auth/random=77}", "TS{auth/key=******,auth/random=**}"},
        {"AUTH/KEY = \"s3cret\" }", "AUTH/KEY = \"******\" }"},
        {"auth/keys=1,xauth/key=2,auth/key", "auth/keys=1,xauth/key=2,auth/key"},
        {"Modify = line/1 { Media { TS { tdmc/ec=on } } }", "Modify = line/1 { Media { TS { tdmc/ec=on } } }"},
        {"auth/random=\"unterminated", "auth/random=\"************"},
    };
    for (const MaskCase& c : cases) {
        // Copied first because the masking writes into the buffer it is given, and a string
        // literal cannot be written to.
        std::string text = c.text;
        znMegacoLogMaskSecrets(text.data());
        EXPECT_EQ(text, c.masked) << c.text;
    }
}

} // namespace
