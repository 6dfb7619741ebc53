#include "termmgr/tests/client_context/context_testkit.h"

// What the application reads of a context through the media device
// manager's view: id, null test, terminations, its data word, and whether a
// Subtract's audit asks for statistics.

TEST_F(ContextFixture, CountsItsTerminationsAndHoldsThemOnlyWhenNotNull)
{
    EXPECT_EQ(znMegacoContextGetId(&context_), 1u);
    EXPECT_EQ(znMegacoContextIsNull(&context_), 0);
    EXPECT_EQ(znMegacoContextGetNumTerms(&context_), 0u);
    EXPECT_EQ(znMegacoContextHasTerms(&context_), 0);
    addTerm("P");
    addTerm("Q");
    EXPECT_EQ(znMegacoContextGetNumTerms(&context_), 2u);
    EXPECT_EQ(znMegacoContextHasTerms(&context_), 1);

    // A null context holds its terminations only as a register.
    ZnMegacoContext null{};
    znMegacoContextConstruct(&null, 0, manager_.get(), &znDefaultAlloc);
    ZnMegacoTerm* parked = znMegacoContextCreateTerm(&null, "line/1");
    ASSERT_NE(parked, nullptr);
    EXPECT_EQ(znMegacoContextIsNull(&null), 1);
    EXPECT_EQ(znMegacoContextGetNumTerms(&null), 1u);
    EXPECT_EQ(znMegacoContextHasTerms(&null), 0);
    znMegacoTopologyRemoveTerm(&null.graph, parked, nullptr);
    znMegacoTermDestruct(parked);
    znAllocDeallocate(&znDefaultAlloc, sizeof(ZnMegacoTerm), parked);
    znMegacoContextDestruct(&null);
}

TEST_F(ContextFixture, KeepsTheApplicationsDataWord)
{
    EXPECT_EQ(znMegacoContextGetAppData(&context_), nullptr);
    int word = 0;
    znMegacoContextSetAppData(&context_, &word);
    EXPECT_EQ(znMegacoContextGetAppData(&context_), &word);
}

TEST(ContextAudit, StatisticsAreLeftOutUnlessTheMaskAsksForThem)
{
    EXPECT_EQ(znMegacoAuditLacksStatistics(nullptr), 1);
    struct Case {
        uint32_t mask;
        int lacks;
    };
    for (const Case c : {Case{0, 1}, Case{ZN_MEGACO_AUDIT_MEDIA, 1}, Case{ZN_MEGACO_AUDIT_STATISTICS, 0},
                         Case{ZN_MEGACO_AUDIT_MEDIA | ZN_MEGACO_AUDIT_STATISTICS, 0}}) {
        ZnMegacoAuditDescriptor audit;
        znMegacoAuditDescriptorConstruct(&audit, c.mask);
        EXPECT_EQ(znMegacoAuditLacksStatistics(&audit), c.lacks) << "mask " << c.mask;
    }
}
