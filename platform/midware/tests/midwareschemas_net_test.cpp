#include <gtest/gtest.h>

#include "platform/midware/midwareschema.h"

namespace {

TEST(MidwareSchemaSets, NetworkTablesAreFoundWithTheirRowSizes)
{
    struct Case {
        int32_t id;
        uint32_t rowSize;
    };
    const Case cases[] = {{26, 20},   {27, 28},  {30, 16},  {98, 20},  {99, 340},  {100, 184}, {101, 360},
                          {102, 1040}, {103, 2048}, {104, 16}, {106, 308}, {110, 732}, {111, 360}, {115, 1120},
                          {116, 324}, {120, 4},  {122, 68}, {127, 16}, {151, 536}};
    for (const Case& c : cases) {
        const MidwareTableSchema* s = midwareSchemaFind(c.id);
        ASSERT_NE(s, nullptr) << c.id;
        EXPECT_EQ(s->rowSize, c.rowSize) << c.id;
    }
    // The PPP row leaves out one text of its record: the columns after it
    // sit 64 bytes closer to the head than the record's own offsets say.
    const MidwareColumn* dns = midwareSchemaColumn(*midwareSchemaFind(115), 22);
    ASSERT_NE(dns, nullptr);
    EXPECT_EQ(dns->offset, 572 + 16 - 64);
}

}  // namespace
