/*
 * Exercises the PON API against the simulated EPON driver, a scratch sysfs directory and the
 * midware store. The KeltoPon fixture resets the driver simulation and the module state, points
 * the platform at the scratch sysfs through an environment variable, and seeds the PON config row
 * plus one LLID queue row per queue. KeltoPonLlid adds the ONU information row whose LLID number
 * bounds the LLID checks. The tests cover statistics totals, transmitter-enable lines, FEC and
 * holdover when the driver fails, queue weight scaling, hook slots and LLID range checks.
 */
#include "management/tests/kelto_wan_fixture.h"

#include "management/src/kelto_api_pon.h"
#include "platform/midware/midwareschema.h"
#include "platform/pon/hbepon.h"

namespace {

class KeltoPon : public KeltoStore {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so the store exists before any row is put; the two resets
        // follow so each test starts from a reset simulation and module state.
        KeltoStore::SetUp();
        hbEponSimReset();
        kelto_pon_reset();
        sysfs = scratch.file("sysfs");
        ASSERT_EQ(mkdir(sysfs.c_str(), 0700), 0);
        // The txEn file is written under this directory, and the tests read it back through sysfs
        // + "/txEn".
        setenv("PLATFORM_PON_SYSFS_DIR", sysfs.c_str(), 1);
        putBoth(MIDWARE_TABLE_PON_CFG, std::vector<uint8_t>(28, 0));
        // One 20-byte row per queue, with the queue id at offset 6 and the word at 4 left zero, so
        // queue settings for LLID 0 find a row for each queue.
        for (uint16_t q = 0; q < KELTO_PON_QUEUES; ++q) {
            std::vector<uint8_t> r(20, 0);
            pfStoreU16(r.data() + 6, q);
            putBoth(MIDWARE_TABLE_LLID_QUEUE, r);
        }
    }
    void TearDown() override
    {
        // The variable is unset before the base TearDown so no later test sees this test's scratch
        // path.
        unsetenv("PLATFORM_PON_SYSFS_DIR");
        KeltoStore::TearDown();
    }

    // The PON config row in the running view; the FEC mode is at byte 17 and the holdover state is
    // the 16-bit value at 18.
    static std::vector<uint8_t> ponCfg() { return row(MidwareView::running, MIDWARE_TABLE_PON_CFG, 28, 0); }

    std::string sysfs;
};

// The request holds the MAC index at offset 0 and the counter group at offset 4; the 64-bit totals
// follow from offset 8.
std::vector<uint8_t> statsRequest(uint32_t mac, uint32_t group)
{
    std::vector<uint8_t> r(KELTO_PON_STATISTICS_RECORD, 0);
    pfStoreU32(r.data(), mac);
    pfStoreU32(r.data() + 4, group);
    return r;
}

TEST_F(KeltoPon, StatisticsAddEachReadingToTheGroupsTotals)
{
    // 0xFFFFFFFF is the largest 32-bit reading and shows that the totals are 64 bits wide; 99 sits
    // in an eighth slot, past the seven counters a group keeps.
    uint32_t rx[HB_EPON_PM_COUNTS] = {0xFFFFFFFFu, 2, 3, 4, 5, 6, 7, 99};
    hbEponSimSetCounts(1, rx);
    std::vector<uint8_t> r = statsRequest(1, 1);
    // MAC 1, group 5 and group 0 are all refused with -1; only MAC 0 with groups 1 and 2 succeed
    // here.
    EXPECT_EQ(kelto_api_get_pon_statistics(r.data()), -1);
    r = statsRequest(0, 5);
    EXPECT_EQ(kelto_api_get_pon_statistics(r.data()), -1);
    r = statsRequest(0, 0);
    EXPECT_EQ(kelto_api_get_pon_statistics(r.data()), -1);
    r = statsRequest(0, 1);
    // This first read of group 1 adds one reading to its totals; the next read adds a second.
    ASSERT_EQ(kelto_api_get_pon_statistics(r.data()), 0);
    r = statsRequest(0, 1);
    pfStoreU64(r.data() + 8 + 8 * 7, 1234);
    ASSERT_EQ(kelto_api_get_pon_statistics(r.data()), 0);
    // Two readings of 0xFFFFFFFF sum to 0x1FFFFFFFE without wrapping, and the seventh counter
    // gives 7 + 7 = 14.
    EXPECT_EQ(pfLoadU64(r.data() + 8), 0x1FFFFFFFEull);
    EXPECT_EQ(pfLoadU64(r.data() + 8 + 8 * 6), 14u);
    EXPECT_EQ(pfLoadU64(r.data() + 8 + 8 * 7), 1234u) << "past the group's seven counters";
    uint32_t tx[HB_EPON_PM_COUNTS] = {1, 1, 1, 1, 1};
    hbEponSimSetCounts(2, tx);
    r = statsRequest(0, 2);
    ASSERT_EQ(kelto_api_get_pon_statistics(r.data()), 0);
    // Group 2 is read once with every counter at 1, so its first total is 1 whatever group 1
    // holds.
    EXPECT_EQ(pfLoadU64(r.data() + 8), 1u) << "each group keeps its own totals";
    hbEponSimFailNext(EIO);
    r = statsRequest(0, 2);
    // When the driver fails, the call returns -1 and the trace holds both the failure line and the
    // counter names.
    EXPECT_EQ(kelto_api_get_pon_statistics(r.data()), -1);
    EXPECT_NE(trace().find("Exit: Failed to hbEponGetPmCnt"), std::string::npos);
    EXPECT_NE(trace().find("fcsErrorFramesCnt:"), std::string::npos);
}

TEST_F(KeltoPon, ActiveLlidCountSwitchesTheTransmittersOfLlidsOneToSeven)
{
    // A count above 8 is refused before any file is written.
    EXPECT_EQ(oam_tl_pon_set_actived_llid(9), KELTO_API_ERR_INVALID_PARAM);
    EXPECT_EQ(zntest::readWholeFile(sysfs + "/txEn"), "");
    ASSERT_EQ(oam_tl_pon_set_actived_llid(1), 0);
    // One line per LLID 1 to 7, enable flag then LLID; LLID n is enabled when n is below the
    // count, so count 1 disables all seven, 8 enables all and 3 enables only 1 and 2.
    EXPECT_EQ(zntest::readWholeFile(sysfs + "/txEn"), "0 1\n0 2\n0 3\n0 4\n0 5\n0 6\n0 7\n");
    // The file is removed so the next comparison sees only the next call's lines.
    unlink((sysfs + "/txEn").c_str());
    ASSERT_EQ(oam_tl_pon_set_actived_llid(8), 0);
    EXPECT_EQ(zntest::readWholeFile(sysfs + "/txEn"), "1 1\n1 2\n1 3\n1 4\n1 5\n1 6\n1 7\n");
    unlink((sysfs + "/txEn").c_str());
    ASSERT_EQ(oam_tl_pon_set_actived_llid(3), 0);
    EXPECT_EQ(zntest::readWholeFile(sysfs + "/txEn"), "1 1\n1 2\n0 3\n0 4\n0 5\n0 6\n0 7\n");
}

TEST_F(KeltoPon, FecGoesToTheDriverFirstAndIsStoredOnlyWhenAccepted)
{
    // Mode 2 sets driver FEC flag 9, and mode 3 clears every flag.
    ASSERT_EQ(kelto_api_pon_set_fec_mode(2), 0);
    EXPECT_EQ(hbEponSimState().fecFlags[9], 1u);
    ASSERT_EQ(kelto_api_pon_set_fec_mode(3), 0);
    for (uint32_t f : hbEponSimState().fecFlags) {
        EXPECT_EQ(f, 0u);
    }
    uint32_t mode = 0;
    ASSERT_EQ(kelto_api_pon_get_fec_mode(&mode), 0);
    EXPECT_EQ(mode, 3u);
    // On driver failure the setter returns KELTO_API_ERR_DRIVER and prints the ioctl error line,
    // while the stored mode stays 3, because the mode is stored only after the driver accepts it.
    hbEponSimFailNext(EIO);
    testing::internal::CaptureStdout();
    EXPECT_EQ(kelto_api_pon_set_fec_mode(2), KELTO_API_ERR_DRIVER);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Vorqa ioctl fec configure failed,error :"),
              std::string::npos);
    EXPECT_EQ(ponCfg()[17], 3);
}

TEST_F(KeltoPon, HoldoverStateOutsideOneAndTwoIsRefusedAndWritesNothing)
{
    uint8_t in[8];
    pfStoreU32(in, 3);
    pfStoreU32(in + 4, 200);
    // State 3 is refused before the driver is called and before the config word at 20 is touched.
    EXPECT_EQ(kelto_api_pon_set_holdover_configure(in), KELTO_API_ERR_INVALID_PARAM);
    EXPECT_EQ(hbEponSimState().holdoverCalls, 0u);
    EXPECT_EQ(pfLoadU32(ponCfg().data() + 20), 0u);
    pfStoreU32(in, 2);
    // State 2 turns holdover on in the driver, and the getter returns both the state and the time
    // of 200.
    ASSERT_EQ(kelto_api_pon_set_holdover_configure(in), 0);
    EXPECT_EQ(hbEponSimState().holdoverEnable, 1u);
    uint8_t out[8] = {};
    ASSERT_EQ(kelto_api_pon_get_holdover_state(out), 0);
    EXPECT_EQ(pfLoadU32(out), 2u);
    EXPECT_EQ(pfLoadU32(out + 4), 200u);
    hbEponSimFailNext(EIO);
    pfStoreU32(in, 1);
    // A driver failure on state 1 gives KELTO_API_ERR_GENERAL and leaves the stored state 2 at
    // offset 18.
    EXPECT_EQ(kelto_api_pon_set_holdover_configure(in), KELTO_API_ERR_GENERAL);
    EXPECT_EQ(pfLoadU16(ponCfg().data() + 18), 2u);
}

TEST_F(KeltoPon, QueueWeightsAreStoredTimes255AndTheSlaGetterDividesThem)
{
    // Queue record layout: a count byte, then a 16-bit queue id and a 16-bit weight for each queue
    // from offset 1.
    uint8_t record[KELTO_LLID_QUEUE_RECORD] = {};
    // The injected -9 would fail the next LLID queue write; it is still pending after the count-0
    // record, which shows no write took place.
    ASSERT_EQ(midwareAdminInject(MIDWARE_TABLE_LLID_QUEUE, -9), MIDWARE_OK);
    EXPECT_EQ(kelto_api_set_pon_llid_queue_config(0, record), 0) << "count 0 writes no row";
    EXPECT_TRUE(injectionPending(MIDWARE_TABLE_LLID_QUEUE, -9));
    record[0] = 2;
    pfStoreU16(record + 1, 0);
    pfStoreU16(record + 3, 4);
    pfStoreU16(record + 5, 1);
    pfStoreU16(record + 7, 3);
    // Queue 0 with weight 4 is stored as 4 * 255 = 1020 at row offset 10, and row offset 8 then
    // reads 2.
    ASSERT_EQ(kelto_api_set_pon_llid_queue_config(0, record), 0);
    std::vector<uint8_t> q0 = row(MidwareView::running, MIDWARE_TABLE_LLID_QUEUE, 20, 0);
    EXPECT_EQ(pfLoadU16(q0.data() + 10), 4u * 255u);
    EXPECT_EQ(pfLoadU16(q0.data() + 8), 2u);

    // SLA record as filled here: word 0 set to 1, the high-priority boundary at byte 8, the
    // service count at byte 13, and each service from offset 14 with a 16-bit value at +7 and a
    // byte at +9.
    uint8_t sla[KELTO_SERVICE_SLA_RECORD] = {};
    pfStoreU32(sla, 1);
    sla[8] = 2;   // high-priority boundary
    sla[13] = 1;  // one service
    pfStoreU16(sla + 14 + 7, 40);
    sla[14 + 9] = 5;
    ASSERT_EQ(oam_tl_pon_set_service_sla(sla), 0);
    q0 = row(MidwareView::running, MIDWARE_TABLE_LLID_QUEUE, 20, 0);
    EXPECT_EQ(pfLoadU16(q0.data() + 8), 2u) << "boundary below the weight";
    // The service's 16-bit value 40 is stored shifted left by 8: 40 << 8 = 10240.
    EXPECT_EQ(pfLoadU32(q0.data() + 12), 40u << 8);
    uint8_t back[KELTO_SERVICE_SLA_RECORD] = {};
    // The getter gives back the service fields as they were set, not the row values.
    ASSERT_EQ(kelto_api_get_service_sla(back), 0);
    EXPECT_EQ(back[14 + 9], 5);
    EXPECT_EQ(pfLoadU16(back + 14 + 7), 40u);
    pfStoreU32(sla, 0);
    ASSERT_EQ(oam_tl_pon_set_service_sla(sla), 0);
    q0 = row(MidwareView::running, MIDWARE_TABLE_LLID_QUEUE, 20, 0);
    // With word 0 set to 0, the queue row returns to 1000000 at offset 12 and 1 at offset 8.
    EXPECT_EQ(pfLoadU32(q0.data() + 12), 1000000u);
    EXPECT_EQ(pfLoadU16(q0.data() + 8), 1u);
}

TEST_F(KeltoPon, EmptyHookSlotsAnswerNoImplementation)
{
    testing::internal::CaptureStdout();
    // An empty hook slot prints its "No implementation" line and returns
    // KELTO_API_ERR_NO_IMPLEMENTATION.
    EXPECT_EQ(kelto_api_pon_get_dba_threshold(1, 2, 3), KELTO_API_ERR_NO_IMPLEMENTATION);
    EXPECT_EQ(kelto_api_pon_get_enc_mode(1, 2, 3), KELTO_API_ERR_NO_IMPLEMENTATION);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("No implementation for PON DBA threshold Get\r\n"), std::string::npos);
    EXPECT_NE(out.find("No implementation for PON encryption mode Get\r\n"), std::string::npos);
    // Slot 14 backs update_enc_key; the lambda echoes its third argument, so 0x10000 comes back as
    // 0 after the cut to 16 bits, and 0x10007 comes back as 7, a nonzero result that is printed as
    // a failure and passed on.
    kelto_pon_hooks[14] = [](uint32_t, uint32_t, uint32_t c) { return static_cast<int32_t>(c); };
    EXPECT_EQ(kelto_api_pon_update_enc_key(0, 0, 0x10000), 0) << "the third argument is cut to 16 bits";
    testing::internal::CaptureStdout();
    EXPECT_EQ(kelto_api_pon_update_enc_key(0, 0, 0x10007), 7);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Update ONU Enc key hook failed ,ret 7"), std::string::npos);
    // Clearing returns 0 and empties slot 14.
    EXPECT_EQ(kelto_api_pon_hooks_clear(), 0);
    EXPECT_EQ(kelto_pon_hooks[14], nullptr);
}

TEST_F(KeltoPon, OpticalDiagnosisGivesTheFiveValues)
{
    // The getter copies row bytes 6 to 15, five 16-bit values 1 to 5, into the 10-byte output.
    putBoth(MIDWARE_TABLE_OPTICAL_DIAGNOSIS, {0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0});
    uint8_t out[10] = {};
    ASSERT_EQ(kelto_api_get_optical_transceiver_diagnosis(out), 0);
    EXPECT_EQ((std::vector<uint8_t>(out, out + 10)), (std::vector<uint8_t>{1, 0, 2, 0, 3, 0, 4, 0, 5, 0}));
    uint8_t state = 9;
    // Interface 1 set active reads back as state 1.
    ASSERT_EQ(kelto_api_pon_set_if_active_config(1), 0);
    ASSERT_EQ(kelto_api_pon_get_active_pon_if_state(&state), 0);
    EXPECT_EQ(state, 1);
}

}  // namespace

namespace {

// The unit's capabilities come from its information row: LLID number at
// byte 114.
class KeltoPonLlid : public KeltoPon {
protected:
    // Puts an ONU information row whose byte 114 holds the LLID number; the tests below call it
    // again to change the bound partway through.
    void llidNumber(uint8_t n)
    {
        std::vector<uint8_t> info(128, 0);
        info[114] = n;
        putBoth(MIDWARE_TABLE_ONU_INFO, info);
    }

    // Builds a queue record: the count byte, then each queue's id and weight as 16-bit values in
    // 4-byte steps from offset 1.
    static std::vector<uint8_t> queueRecord(std::initializer_list<std::pair<uint16_t, uint16_t>> queues)
    {
        std::vector<uint8_t> r(KELTO_LLID_QUEUE_RECORD, 0);
        r[0] = static_cast<uint8_t>(queues.size());
        uint32_t at = 1;
        for (const auto& [id, weight] : queues) {
            pfStoreU16(r.data() + at, id);
            pfStoreU16(r.data() + at + 2, weight);
            at += 4;
        }
        return r;
    }

    // Copies the record the module kept for an LLID, or returns an empty vector when the store
    // gives null.
    static std::vector<uint8_t> stored(uint32_t llid)
    {
        const uint8_t* s = kelto_pon_llid_queue_store(llid);
        return s == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(s, s + KELTO_LLID_QUEUE_RECORD);
    }
};

TEST_F(KeltoPonLlid, QueueConfigurationChecksTheLlidAndQueueIdsAndKeepsWhatWasAccepted)
{
    // LLID number 2 allows LLIDs 0 and 1; the rows put below belong to LLID 1, through the word at
    // offset 4, and cover queue ids 0 up to KELTO_PON_QUEUES - 1.
    llidNumber(2);
    for (uint16_t q = 0; q < KELTO_PON_QUEUES; ++q) {
        std::vector<uint8_t> r(20, 0);
        pfStoreU16(r.data() + 4, 1);
        pfStoreU16(r.data() + 6, q);
        putBoth(MIDWARE_TABLE_LLID_QUEUE, r);
    }
    const std::vector<uint8_t> record = queueRecord({{0, 4}, {3, 2}});
    ASSERT_EQ(oam_tl_pon_set_llid_queue_congfigure(1, record.data()), 0);
    // The kept record is the input as given, with the weights not scaled.
    EXPECT_EQ(stored(1), record);
    uint8_t out[KELTO_LLID_QUEUE_RECORD] = {};
    ASSERT_EQ(kelto_api_pon_get_llid_queue_config(1, out), 0);
    // The getter reports every queue row of the LLID, so queue 3 is entry 3 and its weight reads
    // as stored, 2 * 255 = 510.
    EXPECT_EQ(out[0], KELTO_PON_QUEUES);
    EXPECT_EQ(pfLoadU16(out + 1 + 4 * 3), 3u);
    EXPECT_EQ(pfLoadU16(out + 3 + 4 * 3), 2u * 255u) << "the weight as stored";
    EXPECT_EQ(pfLoadU16(out + 3), 4u * 255u);

    // LLID 2 equals the LLID number, so both set and get refuse it.
    EXPECT_EQ(oam_tl_pon_set_llid_queue_congfigure(2, record.data()), KELTO_API_ERR_LLID_RANGE);
    EXPECT_EQ(kelto_api_pon_get_llid_queue_config(2, out), KELTO_API_ERR_LLID_RANGE);
    testing::internal::CaptureStdout();
    const std::vector<uint8_t> badQueue = queueRecord({{0, 1}, {8, 1}});
    // Queue id 8 lies past the eight queues, so the whole record is refused: nothing is kept and
    // no row is written, even though queue 0 came first.
    EXPECT_EQ(oam_tl_pon_set_llid_queue_congfigure(0, badQueue.data()), KELTO_API_ERR_LLID_RANGE);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Unexpected llid queue id 8 (actived 2),max-queue 8\n"),
              std::string::npos);
    EXPECT_EQ(stored(0), std::vector<uint8_t>(KELTO_LLID_QUEUE_RECORD, 0)) << "nothing kept";
    EXPECT_EQ(pfLoadU16(row(MidwareView::running, MIDWARE_TABLE_LLID_QUEUE, 20, 0).data() + 10), 0u)
        << "nothing written";

    // A unit that reports no LLID number bounds nothing but the store.
    llidNumber(0);
    // With LLID number 0, only the size of the store bounds the LLID: 7 passes and 8 fails.
    EXPECT_EQ(oam_tl_pon_set_llid_queue_congfigure(7, queueRecord({}).data()), 0);
    EXPECT_EQ(oam_tl_pon_set_llid_queue_congfigure(8, queueRecord({}).data()), KELTO_API_ERR_LLID_RANGE);
}

TEST_F(KeltoPonLlid, WithoutCapabilitiesOnlyLlidZeroPasses)
{
    uint8_t out[KELTO_LLID_QUEUE_RECORD] = {};
    // Without an ONU information row, LLID 1 is refused, LLID 0 passes, the LLID count getter
    // fails and leaves n alone, and setting an active count fails.
    EXPECT_EQ(kelto_api_pon_get_llid_queue_config(1, out), KELTO_API_ERR_LLID_RANGE);
    EXPECT_EQ(kelto_api_pon_get_llid_queue_config(0, out), 0);
    uint32_t n = 77;
    EXPECT_NE(kelto_api_pon_get_llid_num(&n), 0);
    EXPECT_EQ(n, 77u);
    EXPECT_EQ(kelto_api_pon_set_active_llid_num(1), KELTO_API_ERR_GENERAL);
    // The active count getter still returns 0 but writes nothing into n.
    EXPECT_EQ(kelto_api_pon_get_active_llid_num(&n), 0);
    EXPECT_EQ(n, 77u) << "nothing written";
}

TEST_F(KeltoPonLlid, ActiveLlidNumberIsCheckedAgainstTheCapabilitiesAndKept)
{
    llidNumber(4);
    uint32_t n = 0;
    ASSERT_EQ(kelto_api_pon_get_llid_num(&n), 0);
    EXPECT_EQ(n, 4u);
    // The unit reports one PON port.
    ASSERT_EQ(kelto_api_pon_get_pon_port_num(&n), 0);
    EXPECT_EQ(n, 1u);

    // 5 exceeds the LLID number 4 and is refused before any transmitter file is written.
    EXPECT_EQ(kelto_api_pon_set_active_llid_num(5), KELTO_API_ERR_GENERAL);
    EXPECT_EQ(zntest::readWholeFile(sysfs + "/txEn"), "") << "no transmitter touched";
    ASSERT_EQ(kelto_api_pon_set_active_llid_num(3), 0);
    EXPECT_EQ(zntest::readWholeFile(sysfs + "/txEn"), "1 1\n1 2\n0 3\n0 4\n0 5\n0 6\n0 7\n");
    n = 0;
    ASSERT_EQ(kelto_api_pon_get_active_llid_num(&n), 0);
    EXPECT_EQ(n, 3u);

    // One LLID: the count is not reported.
    llidNumber(1);
    // With LLID number 1 the getter returns 0 without writing the count.
    n = 99;
    ASSERT_EQ(kelto_api_pon_get_active_llid_num(&n), 0);
    EXPECT_EQ(n, 99u);
}

}  // namespace
