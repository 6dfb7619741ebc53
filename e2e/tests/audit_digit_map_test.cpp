// A line's AuditValue reply is text the controller decodes whatever digit
// maps the line was given: a named map with its value and events collecting
// by that name, the map taken away again, a map given within an event. The
// line plays no signal meanwhile, so its Signals descriptor comes back empty.

#include "e2e/tests/unit_fixture.h"

namespace {

class AuditDigitMap : public UnitE2e {};

TEST_F(AuditDigitMap, EveryAuditReplyAfterDigitMapsIsDecoded)
{
    ASSERT_NO_FATAL_FAILURE(start(74));
    const char* const modifies[] = {
        "DigitMap = dm1 { (xxxx) }, Events = 5 { dd/ce { DigitMap = dm1 } }",
        "DigitMap = dm1",
        "Events = 6 { dd/ce { DigitMap = { (xx|9x.) } } }",
    };
    const char* const audits[] = {
        "Audit { }",
        "Audit { Media, Events, Signals, DigitMap, ObservedEvents, EventBuffer, Statistics, Packages }",
    };
    for (const char* modify : modifies) {
        const std::string modified = send(std::string("Context = - { Modify = aaln/0 { ") + modify + " } }");
        ASSERT_NE(modified.find("Modify = aaln/0"), std::string::npos) << modify << "\n" << modified;
        for (const char* audit : audits) {
            SCOPED_TRACE(std::string(modify) + " / " + audit);
            const std::string reply = send(std::string("Context = - { AuditValue = aaln/0 { ") + audit + " } }");
            EXPECT_NE(reply.find("AuditValue = "), std::string::npos) << reply << "\n" << mgc->transcript();
            EXPECT_EQ(reply.find("rror"), std::string::npos) << reply;
        }
    }
    EXPECT_EQ(mgc->transcript().find("syntax_error"), std::string::npos) << mgc->transcript();
}

} // namespace
