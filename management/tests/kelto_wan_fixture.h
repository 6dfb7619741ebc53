#ifndef ZN_MANAGEMENT_TESTS_KELTO_WAN_FIXTURE_H
#define ZN_MANAGEMENT_TESTS_KELTO_WAN_FIXTURE_H

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "management/src/kelto_api_wan_apply.h"
#include "platform/midware/midware.h"
#include "platform/midware/midwareadmin.h"
#include "platform/pfbytes.h"
#include "platform/trace/systrace.h"
#include "testing/spawned_process.h"

#include <sys/stat.h>

// Handlers against a real table store in a scratch state folder, with the
// WAN flags and pending lists as at start.
class KeltoStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        setenv("PLATFORM_STATE_DIR", scratch.path().c_str(), 1);
        midwareDbClose();
        kelto_wan_apply_reset();
    }
    void TearDown() override
    {
        midwareDbClose();
        kelto_wan_apply_reset();
    }

    std::string trace() const { return zntest::readWholeFile(sysTracePath()); }

    // A row of either view, or an empty vector when there is none.
    static std::vector<uint8_t> row(MidwareView view, int32_t table, uint32_t size, uint32_t a, uint32_t b = 0,
                                    uint32_t c = 0)
    {
        std::vector<uint8_t> r(size, 0);
        if (size >= 8) {
            pfStoreU32(r.data() + 4, a);
        }
        if (size >= 12) {
            pfStoreU32(r.data() + 8, b);
        }
        if (size >= 16) {
            pfStoreU32(r.data() + 12, c);
        }
        int ret = view == MidwareView::running ? midware_get_entry(table, 0xFFFFFFFFu, r.data(), size)
                                               : midware_get_entry_from_db(table, 0xFFFFFFFFu, r.data(), size);
        return ret == 0 ? r : std::vector<uint8_t>{};
    }

    static void put(MidwareView view, int32_t table, std::vector<uint8_t> r)
    {
        ASSERT_EQ(midwareAdminPutRow(view, table, r.data(), static_cast<uint32_t>(r.size())), MIDWARE_OK);
    }

    static void putBoth(int32_t table, const std::vector<uint8_t>& r)
    {
        put(MidwareView::running, table, r);
        put(MidwareView::stored, table, r);
    }

    // The next call on the table answers code; true afterwards when no
    // call used it up.
    static bool injectionPending(int32_t table, int code)
    {
        uint32_t count = 0;
        return midware_get_entry_count(table, &count) == code;
    }

    zntest::ScratchDir scratch;
};

#endif
