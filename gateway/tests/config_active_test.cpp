/*
 * Checks that the record in force is replaced rather than edited. tavgw_config_init and each
 * tavgw_config_do_reconfig_file put a new record in force, while references taken earlier keep
 * their old contents. velcor_config_change builds its result on a copy, and the next reread from
 * the file drops that change. The fixture's file pairs a chosen mid with an mgc_ip ending in the
 * mid's length, so each check can tell which read a record came from. A threaded test checks that
 * readers see only whole records during a reread.
 */
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "gateway/config/velcor_config_active.h"
#include "gateway/tests/config_in_force.h"
#include "gateway/config/velcor_config_ops.h"
#include "gateway/tests/config_file_fixture.h"

namespace {

class ConfigActive : public ConfigFileTest {
protected:
    std::string writeMid(const std::string& mid)
    {
        std::remove((dir.path + "/velcor.xml").c_str());
        return dir.file("velcor.xml", "<config><logging><log_level>6</log_level></logging><h248_parameter><mid>" + mid + "</mid><mgc_ip>127.0.0." +
                                          std::to_string(mid.size()) + "</mgc_ip><bak_mgc_ip>127.0.0.1</bak_mgc_ip>"
                                          "</h248_parameter></config>");
    }
};

TEST_F(ConfigActive, InitAndEveryRereadPutANewRecordInForce)
{
    std::string path = writeMid("first");
    ASSERT_EQ(tavgw_config_init(path.c_str()), 0);
    const velcor_config_ref zero = velcor_config_get_active();
    EXPECT_STREQ(zero->mid.ptr, "first");

    writeMid("second");
    tavgw_config_do_reconfig_file();
    // The handle is compared as a pointer: a different address shows the reread made a new record
    // instead of rewriting the one zero still points to.
    const velcor_config_ref one = velcor_config_get_active();
    EXPECT_NE(one, zero);
    EXPECT_STREQ(one->mid.ptr, "second");
    EXPECT_STREQ(zero->mid.ptr, "first");  // a record held is left as it was
    EXPECT_TRUE(toolkitHas("Reconfiguring application"));

    writeMid("third");
    tavgw_config_do_reconfig_file();
    EXPECT_STREQ(velcor_config_get_active()->mid.ptr, "third");
    EXPECT_STREQ(zero->mid.ptr, "first");
    EXPECT_STREQ(one->mid.ptr, "second");
}

TEST_F(ConfigActive, SetterChangesAreNotCarriedOver)
{
    std::string path = writeMid("abc");
    ASSERT_EQ(tavgw_config_init(path.c_str()), 0);
    velcor_config_change([](velcor_config& next) { velcor_config_set_str(&next.mgc_ip, "%s", "192.0.2.77"); });
    EXPECT_STREQ(velcor_config_get_active()->mgc_ip.ptr, "192.0.2.77");
    tavgw_config_do_reconfig_file();
    EXPECT_STREQ(velcor_config_get_active()->mgc_ip.ptr, "127.0.0.3");
}

// A change is made on a copy: the record held before is as it was, and the
// copy's texts are its own.
TEST_F(ConfigActive, ChangeCopiesTheRecordInForce)
{
    std::string path = writeMid("abc");
    ASSERT_EQ(tavgw_config_init(path.c_str()), 0);
    const velcor_config_ref before = velcor_config_get_active();
    const velcor_config_ref after =
        velcor_config_change([](velcor_config& next) { velcor_config_set_str(&next.mid, "%s", "changed"); });
    EXPECT_EQ(velcor_config_get_active(), after);
    EXPECT_STREQ(before->mid.ptr, "abc");
    EXPECT_STREQ(after->mid.ptr, "changed");
    EXPECT_STREQ(after->mgc_ip.ptr, "127.0.0.3");
    // The copy's mgc_ip points into its own text buffer, not into the earlier record.
    EXPECT_EQ(after->mgc_ip.ptr, after->mgc_ip.text);
    EXPECT_EQ(after->mg_port, before->mg_port);
}

TEST_F(ConfigActive, NoNameLeavesAClearedRecord)
{
    std::string path = writeMid("abc");
    ASSERT_EQ(tavgw_config_init(path.c_str()), 0);
    // A null name returns -1 and still puts a cleared record in force: no mid and mg_port 0, not
    // even the 2944 default.
    EXPECT_EQ(tavgw_config_init(nullptr), -1);
    EXPECT_TRUE(toolkitHas("no configuration file provided"));
    EXPECT_EQ(velcor_config_get_active()->mid.ptr, nullptr);
    EXPECT_EQ(velcor_config_get_active()->mg_port, 0);
}

// velcor_random(n) must give 1..n for n of 20 and exactly 1 for n of 1; for 0 only a non-negative
// result is required. Over 2000 draws of 20, all 20 values must appear.
TEST(ConfigRandom, Ranges)
{
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int value = velcor_random(20);
        EXPECT_GE(value, 1);
        EXPECT_LE(value, 20);
        seen.insert(value);
        EXPECT_EQ(velcor_random(1), 1);
        EXPECT_GE(velcor_random(0), 0);
    }
    EXPECT_EQ(seen.size(), 20u);
}

// Readers on their own threads see only whole records while the file is
// read into a new record on another thread.
TEST_F(ConfigActive, ReadersNeverSeeAHalfFilledRecord)
{
    std::string path = writeMid("round0");
    ASSERT_EQ(tavgw_config_init(path.c_str()), 0);
    velcor_log_set_level(0);
    for (int round = 1; round <= 6; ++round) {
        std::string before = "round" + std::to_string(round - 1);
        std::string after = "round" + std::to_string(round);
        writeMid(after);
        std::atomic<bool> stop{false};
        std::atomic<int> bad{0};
        std::atomic<int> reads{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < 3; ++r)
            readers.emplace_back([&] {
                while (!stop.load()) {
                    const velcor_config_ref c = velcor_config_get_active();
                    // mid.ptr may be null, and the text is taken with len, so pointer and length
                    // must belong to the same record.
                    std::string mid = c->mid.ptr != nullptr ? std::string(c->mid.ptr, c->mid.len) : "";
                    // A whole record has either the previous or the current round's mid, and
                    // mg_port 2944. Any other mix counts as a record seen while it was being
                    // filled.
                    if ((mid != before && mid != after) || c->mg_port != 2944)
                        ++bad;
                    ++reads;
                }
            });
        std::thread writer([] { tavgw_config_do_reconfig_file(); });
        writer.join();
        // At least 100 reads across the three readers, counting those made during the reread,
        // before the readers are stopped.
        while (reads.load() < 100)
            std::this_thread::yield();
        stop = true;
        for (std::thread& t : readers)
            t.join();
        EXPECT_EQ(bad.load(), 0) << "round " << round;
        // After the round the new record stays in force.
        EXPECT_STREQ(velcor_config_get_active()->mid.ptr, after.c_str());
    }
}

}  // namespace
