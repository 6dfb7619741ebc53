#include <string>
#include <vector>

#include "megaco/tests/stack/stack_alone_kit.h"
#include "testing/external_tools.h"

namespace {

class StackInteropAcks : public StackAloneAcks {};

// The acknowledgements that leave in a message of their own before the
// request with the error are a message an independent decoder reads. (That
// decoder refuses the request with the error, which is why it goes alone,
// and the fixture's empty replies; neither is this case's.)
TEST_F(StackInteropAcks, AcknowledgementsInAMessageOfTheirOwnAreAValidMessage)
{
    const std::string missing = h248CheckMissing();
    if (!missing.empty()) {
        GTEST_SKIP() << missing;
    }
    Around a;
    ASSERT_NO_FATAL_FAILURE(sendAround("127.0.0.30", kPaddingForAMessageOfTheirOwn, &a));
    ASSERT_EQ(a.messages.size(), 3u) << ::testing::PrintToString(a.messages);
    EXPECT_TRUE(acknowledges(a.messages[1], a.answered)) << a.messages[1];
    const H248CheckVerdict verdict = h248Check({a.messages[1]});
    EXPECT_EQ(verdict.status, 0) << verdict.report;
    EXPECT_EQ(verdict.report.find("invalid"), std::string::npos) << verdict.report;
    EXPECT_EQ(verdict.ok, 1u) << verdict.report;
}

} // namespace
