/*
 * Tests building one ZnMegacoTransaction from text. Success returns the object passed in. No
 * transaction, or several, returns nullptr with a message. Parse errors carry positions counted in
 * the caller's text.
 */
#include <gtest/gtest.h>

#include "megaco/common/parser/znmegacofromtext.h"
#include "testing/counting_alloc.h"

namespace {

// One error object per test, constructed before it and destructed after it; the tests reuse it
// across several calls.
class ParserFromText : public testing::Test {
protected:
    void SetUp() override { znMegacoParseErrorConstruct(&error); }
    void TearDown() override { znMegacoParseErrorDestruct(&error); }
    ZnMegacoParseError error;
};

TEST_F(ParserFromText, OneTransaction)
{
    CountingAlloc alloc;
    ZnMegacoTransaction t;
    ASSERT_EQ(znMegacoTransactionConstructFromTextA(&t, "Transaction = 1 { Context = * { Subtract = * } }", &error,
                                                    alloc.get()),
              &t);
    EXPECT_EQ(znMegacoTransactionGetId(&t), 1u);
    ASSERT_EQ(znMegacoTransactionGetActionListSize(&t), 1u);
    ZnMegacoAction* a = znMegacoTransactionGetActionListElem(&t, 0);
    EXPECT_EQ(znMegacoContextIdGetType(znMegacoActionGetContextId(a)), ZN_MEGACOCONTEXTID_ALL);
    ASSERT_EQ(znMegacoActionGetCommandListSize(a), 1u);
    ZnMegacoCommand* c = znMegacoActionGetCommandListElem(a, 0);
    EXPECT_EQ(znMegacoCommandGetType(c), ZN_MEGACOCOMMANDTYPE_SUBTRACT);
    EXPECT_STREQ(znMegacoTerminationIdGetId(znMegacoCommandGetTerminationId(c)), "*");
    EXPECT_EQ(znMegacoAuditDescriptorGetMask(znMegacoSubtractCommandGetAudit(c)), 64u);
    // After a clean parse the error message stays empty.
    EXPECT_STREQ(znMegacoParseErrorGetMessage(&error), "");
    znMegacoTransactionDestruct(&t);
}

TEST_F(ParserFromText, NoneOrSeveralTransactions)
{
    ZnMegacoTransaction t;
    EXPECT_EQ(znMegacoTransactionConstructFromText(&t, "", &error), nullptr);
    EXPECT_STREQ(znMegacoParseErrorGetMessage(&error), "no transactions found");

    CountingAlloc alloc;
    // The first transaction was built before the second was found; the live block count shows it
    // is released on this failure.
    EXPECT_EQ(znMegacoTransactionConstructFromTextA(&t, "T=1{C=-{S=a}} T=2{C=-{S=b}}", &error, alloc.get()), nullptr);
    EXPECT_STREQ(znMegacoParseErrorGetMessage(&error), "multiple transactions");
    EXPECT_EQ(alloc.liveBlocks(), 0u);
    // The error argument may be null.
    EXPECT_EQ(znMegacoTransactionConstructFromText(&t, "T=1{C=-{S=a}}", nullptr), &t);
    znMegacoTransactionDestruct(&t);
}

TEST_F(ParserFromText, ErrorLinesCountFromTheCallersText)
{
    ZnMegacoTransaction t;
    EXPECT_EQ(znMegacoTransactionConstructFromText(&t, "Transaction 1 { }", &error), nullptr);
    EXPECT_STREQ(znMegacoParseErrorGetMessage(&error), "no transactions found");
    EXPECT_EQ(znMegacoParseErrorGetLine(&error), 1u);
    EXPECT_EQ(znMegacoParseErrorGetColumn(&error), 14u);

    // The first transaction is complete, so it is returned. The failure in the second one is still
    // written to error, with the line counted as 2 in this text.
    EXPECT_EQ(znMegacoTransactionConstructFromText(&t, "T=1{C=-{S=a}}\nT=2{%", &error), &t);
    EXPECT_STREQ(znMegacoParseErrorGetMessage(&error), "Missing \"CONTEXT\"");
    EXPECT_EQ(znMegacoParseErrorGetLine(&error), 2u);
    znMegacoTransactionDestruct(&t);
}

} // namespace
