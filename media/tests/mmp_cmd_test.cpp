/*
 * Checks the mmp command library against the simulated driver. After the fixture starts the
 * library, each test calls commands and reads back what the simulated driver recorded: the named
 * values it decoded, named byte blobs and a count of stray bytes set outside any known field.
 * Replies, results and ioctl failures are scripted beforehand with pfSimMmpSetReply,
 * pfSimMmpSetResult and pfSimMmpFailIoctl. That lets the same tests check both the outgoing layout
 * and how replies are copied back and bounded. Scripting must come before the call it answers, and
 * the command log is cleared whenever a test needs to look only at the next command.
 */
#include "device_fixture.h"

#include "platform/pfbytes.h"

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>

namespace {

// Fills the record with seed, seed+1 and so on, wrapping at 256; for example, seed 3 gives 3, 4,
// 5. Distinct seeds make a record that is swapped, shifted or truncated compare unequal.
template <typename T>
T filled(uint8_t seed)
{
    T record;
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    for (size_t i = 0; i < sizeof record; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i);
    }
    return record;
}

template <typename T>
std::vector<uint8_t> bytesOf(const T& record)
{
    // Copies the record's raw bytes in memory order, including any padding.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    return {bytes, bytes + sizeof record};
}

// Zero-pads the text to size, so textField("eth0", 16) gives four letters and twelve zeros. The
// text must be no longer than size, because memcpy writes strlen(text) bytes unchecked.
std::vector<uint8_t> textField(const char* text, size_t size)
{
    std::vector<uint8_t> out(size, 0);
    std::memcpy(out.data(), text, std::strlen(text));
    return out;
}

using Values = std::map<std::string, uint32_t>;
using Blobs = std::map<std::string, std::vector<uint8_t>>;

class MmpCmdTest : public DeviceTest {
protected:
    // ASSERT_EQ stops the test if the library fails to start; TearDown still runs mmp_end.
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_EQ(mmp_init_library(), 0);
    }

    // An empty log yields a record with code 0, so the test's checks fail instead of reading past
    // an empty vector.
    static PfSimMmpCommand last()
    {
        const std::vector<PfSimMmpCommand> all = pfSimMmpCommands();
        return all.empty() ? PfSimMmpCommand{0, {}, {}, 0} : all.back();
    }
};

// Sent byte for byte; case 1 expects exactly these 14 bytes as the mask blob.
const uint8_t kMask[MMP_EVENT_TYPES] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1};

// A callback that accepts and ignores every event, for registration only.
int ignoreEvent(mmp_event*) { return 0; }

// Every command: what the simulated driver decodes from the block, and no
// byte set outside the command's fields.
TEST_F(MmpCmdTest, EveryCommandLaysItsArgumentsAtItsOffsets)
{
    // Each input record gets its own seed, so every record blob below has a distinct byte pattern.
    const auto foip = filled<mmp_foip_params>(1);
    const auto cid = filled<mmp_caller_id_data>(2);
    const auto vbd = filled<mmp_vbd_params>(3);
    const auto ip = filled<mmp_ip_line_params>(4);
    const auto voip = filled<mmp_voip_mode_params>(5);
    const auto r22 = filled<mmp_cmd22_params>(6);
    const auto jb = filled<mmp_jitter_buffer_params>(7);
    const auto r41 = filled<mmp_cmd41_params>(8);
    const auto lec = filled<mmp_lec_params>(9);
    const auto r49 = filled<mmp_cmd49_params>(10);
    const auto rfc = filled<mmp_rfc2198_params>(11);
    const auto r55 = filled<mmp_cmd55_params>(12);
    const auto r57 = filled<mmp_cmd57_params>(13);
    const auto r61 = filled<mmp_cmd61_params>(14);
    const auto r64 = filled<mmp_cmd64_params>(15);
    const auto r71 = filled<mmp_cmd71_params>(16);
    // Out-parameters for the getter commands; only the request's layout is checked here, not what
    // comes back.
    int32_t id = 0;
    uint32_t word = 0;
    uint8_t byte = 0;
    mmp_jitter_buffer_params jbOut{};
    mmp_line_stats stats{};
    mmp_line_info info{};
    mmp_cmd42_reply r42{};
    mmp_cmd44_reply r44{};
    mmp_lec_params lecOut{};
    mmp_cmd53_reply r53{};
    mmp_cmd56_reply r56{};
    mmp_cmd58_reply r58{};
    mmp_cmd61_params r62{};
    mmp_cmd67_reply r67{};
    // Passed by pointer; command 65 must deliver the pointed-to 77 as its value.
    const uint32_t value65 = 77;

    struct Case {
        uint32_t code;
        std::function<int32_t()> call;
        Values values;
        Blobs blobs;
    };
    // Each case gives a command code, the call and the values and blobs the driver must decode.
    // Negative arguments arrive as raw bits: mmp_close_line(-3) yields 0xFFFFFFFD, and a gain of
    // -6 yields 0xFFFA in a 16-bit field with gain_high 0.
    const std::vector<Case> cases = {
        {1, [] { return mmp_register_events(kMask, ignoreEvent); }, {}, {{"mask", {kMask, kMask + 14}}}},
        {2, [&] { return mmp_set_foip_mode(4, &foip); }, {{"line", 4}, {"present", 1}}, {{"record", bytesOf(foip)}}},
        {3, [&] { return mmp_get_line_conf_bridge(5, &id); }, {{"line", 5}}, {}},
        {4, [] { return mmp_destroy_conf_bridge(6); }, {{"bridge", 6}}, {}},
        {5, [] { return mmp_leave_call(7, 8); }, {{"bridge", 7}, {"line", 8}}, {}},
        {6, [] { return mmp_join_call(9, 10); }, {{"bridge", 9}, {"line", 10}}, {}},
        {7, [&] { return mmp_create_conf_bridge(&id); }, {}, {}},
        {8, [] { return mmp_open_line(1); }, {{"line", 1}}, {}},
        {9, [&] { return mmp_caller_id_start(0, 3, &cid); }, {{"line", 0}, {"value", 3}}, {{"record", bytesOf(cid)}}},
        {10, [] { return mmp_caller_id_stop(1); }, {{"line", 1}}, {}},
        {11, [&] { return mmp_set_vbd_mode(1, &vbd); }, {{"line", 1}, {"present", 1}}, {{"record", bytesOf(vbd)}}},
        {12, [] { return mmp_tone_start(1, 4, 5); }, {{"line", 1}, {"one", 1}, {"profile", 4}, {"tone", 5}}, {}},
        {13, [] { return mmp_tone_stop(1); }, {{"line", 1}}, {}},
        {14, [] { return mmp_tone_detection_enable(1, MMP_MEDIA_PATH_FORWARD, 100, 1); },
         {{"line", 1}, {"path", 2}, {"profile", 100}, {"enable", 1}}, {}},
        {15, [] { return mmp_lec_enable(1, 1); }, {{"line", 1}, {"enable", 1}}, {}},
        {16, [] { return mmp_close_line(-3); }, {{"line", 0xFFFFFFFDu}}, {}},
        {17, [] { return mmp_set_gain(1, 3, -6); }, {{"line", 1}, {"direction", 3}, {"gain", 0xFFFA}, {"gain_high", 0}}, {}},
        {19, [&] { return mmp_open_ip_line(&ip, &id); }, {{"present", 1}}, {{"record", bytesOf(ip)}}},
        {20, [&] { return mmp_open_playback_line(1, 3, &id); }, {{"line", 1}, {"value", 3}}, {}},
        {21, [&] { return mmp_set_voip_mode(1, &voip); }, {{"line", 1}, {"present", 1}}, {{"record", bytesOf(voip)}}},
        {22, [&] { return mmp_command_22(1, &r22); }, {{"line", 1}, {"present", 1}}, {{"record", bytesOf(r22)}}},
        {23, [&] { return mmp_set_jitter_buffer(1, &jb); }, {{"line", 1}, {"present", 1}}, {{"record", bytesOf(jb)}}},
        {24, [&] { return mmp_get_jitter_buffer(1, &jbOut); }, {{"line", 1}}, {}},
        {25, [] { return mmp_rfc2833_enable(1, 2, 96, 101); }, {{"line", 1}, {"mode", 2}, {"rx_pt", 96}, {"tx_pt", 101}}, {}},
        {26, [] { return mmp_silence_suppression_enable(1, 1); }, {{"line", 1}, {"enable", 1}}, {}},
        {32, [] { return mmp_rtcpxr_enable(1, 7, 5001, 6001, "tavrin"); },
         {{"unfilled", 0}, {"line", 1}, {"setting", 7}, {"port1", 5001}, {"port2", 6001}}, {{"name", textField("tavrin", 256)}}},
        {33, [] { return mmp_command_33(); }, {}, {}},
        {35, [&] { return mmp_get_line_stats(1, &stats); }, {{"line", 1}}, {}},
        {36, [&] { return mmp_get_line_info(2, &info); }, {{"line", 2}}, {}},
        {37, [] { return mmp_agc_enable(1, 3, 1); }, {{"line", 1}, {"direction", 3}, {"enable", 1}}, {}},
        {38, [] { return mmp_command_38(11, 12); }, {{"value1", 11}, {"value2", 12}}, {}},
        {39, [] { return mmp_command_39(13, 14); }, {{"value1", 13}, {"value2", 14}}, {}},
        {40, [&] { return mmp_command_40(15, &word); }, {{"value", 15}}, {}},
        {41, [&] { return mmp_command_41(&r41, 2); }, {{"present", 1}, {"line", 2}}, {{"record", bytesOf(r41)}}},
        {42, [&] { return mmp_command_42(1, &r42); }, {{"line", 1}}, {}},
        {43, [] { return mmp_command_43(1, 2, 3, 4); }, {{"value1", 1}, {"value2", 2}, {"value3", 3}, {"byte", 4}}, {}},
        {44, [&] { return mmp_command_44(&r44); }, {}, {}},
        {45, [] { return mmp_command_45(9); }, {{"value", 9}}, {}},
        {46, [&] { return mmp_command_46(&byte); }, {}, {}},
        {47, [&] { return mmp_set_lec_params(1, &lec); }, {{"line", 1}, {"present", 1}}, {{"record", bytesOf(lec)}}},
        {48, [&] { return mmp_get_lec_params(1, &lecOut); }, {{"line", 1}}, {}},
        {49, [&] { return mmp_command_49(1, 2, &r49); }, {{"value1", 1}, {"value2", 2}, {"present", 1}}, {{"record", bytesOf(r49)}}},
        {50, [] { return mmp_command_50(3, 4); }, {{"value1", 3}, {"value2", 4}}, {}},
        {51, [&] { return mmp_command_51(5, &word); }, {{"value", 5}}, {}},
        {52, [&] { return mmp_set_rfc2198_params(1, &rfc); }, {{"line", 1}, {"present", 1}}, {{"record", bytesOf(rfc)}}},
        {53, [&] { return mmp_command_53(1, &r53); }, {{"line", 1}}, {}},
        {54, [] { return mmp_bind_line_to_device(1, "eth0"); }, {{"line", 1}}, {{"name", textField("eth0", 16)}}},
        {55, [&] { return mmp_command_55(&r55); }, {{"present", 1}}, {{"record", bytesOf(r55)}}},
        {56, [&] { return mmp_command_56(&r56); }, {}, {}},
        {57, [&] { return mmp_command_57(&r57); }, {{"present", 1}}, {{"record", bytesOf(r57)}}},
        {58, [&] { return mmp_command_58(&r58); }, {}, {}},
        {59, [] { return mmp_command_59(7, 1); }, {{"value", 7}, {"byte", 1}}, {}},
        {60, [&] { return mmp_command_60(8, &byte); }, {{"value", 8}}, {}},
        {61, [&] { return mmp_command_61(1, &r61); }, {{"line", 1}, {"present", 1}}, {{"record", bytesOf(r61)}}},
        {62, [&] { return mmp_command_62(1, &r62); }, {{"line", 1}}, {}},
        {64, [&] { return mmp_command_64(1, &r64); }, {{"line", 1}, {"present", 1}}, {{"record", bytesOf(r64)}}},
        {65, [&] { return mmp_command_65(1, &value65); }, {{"line", 1}, {"value", 77}}, {}},
        {66, [&] { return mmp_command_66(1, &word); }, {{"line", 1}}, {}},
        {67, [&] { return mmp_command_67(1, &r67); }, {{"line", 1}}, {}},
        {68, [] { return mmp_command_68(1, 9); }, {{"line", 1}, {"byte", 9}}, {}},
        {69, [&] { return mmp_command_69(1, &byte); }, {{"line", 1}}, {}},
        {70, [] { return mmp_command_70(1); }, {{"line", 1}}, {}},
        {71, [&] { return mmp_command_71(1, &r71); }, {{"line", 1}, {"present", 1}}, {{"record", bytesOf(r71)}}},
    };
    // The ids these name are none the device holds: it refuses them, and
    // they reach it laid out all the same. (Line 2 is the IP line that
    // command 19 opens.)
    const std::set<uint32_t> refused = {2, 3, 4, 5, 6, 16};
    // The log is cleared per case, so last() is always the command this case sent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        pfSimMmpClearCommands();
        // Refused ids must still be laid out and recorded; only the return value changes to -1.
        EXPECT_EQ(c.call(), refused.count(c.code) != 0 ? -1 : 0);
        PfSimMmpCommand seen = last();
        EXPECT_EQ(seen.code, c.code);
        // The callback field is a function address, so it is only checked to be nonzero and then
        // dropped from the comparison.
        if (c.code == 1) {
            EXPECT_NE(seen.values["callback"], 0u);
            seen.values.erase("callback");
        }
        // Records and texts given by size: compare the ones the case names.
        Values expectedValues = c.values;
        // try_emplace adds 0 only for names the case does not list. Any decoded field the case
        // leaves out must therefore be zero, and a listed name the driver did not decode makes the
        // maps unequal.
        for (auto& [name, value] : seen.values) {
            expectedValues.try_emplace(name, 0);
        }
        EXPECT_EQ(seen.values, expectedValues);
        for (const auto& [name, bytes] : c.blobs) {
            EXPECT_EQ(seen.blobs[name], bytes) << name;
        }
        // Proves nothing was written outside the command's known fields.
        EXPECT_EQ(seen.strayBytes, 0u);
    }
}

TEST_F(MmpCmdTest, MissingOptionalRecordSendsTheLineOnly)
{
    // With a null record the line still goes out, with present 0.
    EXPECT_EQ(mmp_set_voip_mode(1, nullptr), 0);
    const PfSimMmpCommand seen = last();
    EXPECT_EQ(seen.values.at("line"), 1u);
    EXPECT_EQ(seen.values.at("present"), 0u);
    // The record field stays in the block as 248 zero bytes rather than being left out.
    EXPECT_EQ(seen.blobs.at("record"), std::vector<uint8_t>(248, 0));
    EXPECT_EQ(seen.strayBytes, 0u);
}

TEST_F(MmpCmdTest, RepliesAreCopiedOnlyWhenTheIoctlSucceeded)
{
    // The reply bytes are little-endian 0x2A, so the copied line id must be 42.
    pfSimMmpSetReply(19, 72, {0x2A, 0, 0, 0});
    int32_t ipLine = -1;
    EXPECT_EQ(mmp_open_ip_line(nullptr, &ipLine), 0);
    EXPECT_EQ(ipLine, 42);

    pfSimMmpSetReply(20, 16, {7, 0, 0, 0});
    int32_t playback = -1;
    EXPECT_EQ(mmp_open_playback_line(1, 3, &playback), 0);
    EXPECT_EQ(playback, 7);

    pfSimMmpSetReply(7, 8, {3, 0, 0, 0});
    pfSimMmpSetResult(7, 4);
    int32_t bridge = -1;
    EXPECT_EQ(mmp_create_conf_bridge(&bridge), 4);  // the reply is still copied
    EXPECT_EQ(bridge, 3);

    pfSimMmpSetReply(24, 12, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0});
    mmp_jitter_buffer_params jb{};
    EXPECT_EQ(mmp_get_jitter_buffer(1, &jb), 0);
    EXPECT_EQ(jb.words[0], 1u);
    EXPECT_EQ(jb.words[3], 4u);

    pfSimMmpSetReply(3, 12, {9, 0, 0, 0});
    // The reply is scripted but the ioctl fails, so nothing may be copied back.
    pfSimMmpFailIoctl(3);
    int32_t lineBridge = -5;
    testing::internal::CaptureStdout();
    // Failure returns -1, prints the command code to stdout and leaves lineBridge at its -5
    // sentinel.
    EXPECT_EQ(mmp_get_line_conf_bridge(1, &lineBridge), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ioctl returned error: cmd: 3"), std::string::npos);
    EXPECT_EQ(lineBridge, -5);
}

TEST_F(MmpCmdTest, ListsAreBoundedByCapacityCountAndBlock)
{
    // Expected is the least of the caller's capacity, the driver's claimed count and the 64
    // entries one block holds. For example, {34, 100, 1000, 64}: capacity 100 and a claim of 1000
    // still give 64.
    struct Case {
        uint32_t code;
        uint32_t capacity;
        uint32_t driverCount;
        uint32_t expected;
    } cases[] = {
        {34, 4, 9, 4}, {34, 4, 2, 2}, {34, 100, 1000, 64}, {63, 4, 9, 4}, {63, 8, 3, 3}, {63, 200, 70, 64},
    };
    for (const Case& c : cases) {
        // A code of 34 with capacity 4 traces as 34004, naming the failing case.
        SCOPED_TRACE(c.code * 1000 + c.capacity);
        // Reinstalls the simulated devices before this case's replies are scripted.
        pfDevSimInstall();
        std::vector<uint8_t> ids;
        for (uint32_t i = 0; i < 64; ++i) {
            ids.push_back(static_cast<uint8_t>(i + 1));
            ids.insert(ids.end(), {0, 0, 0});
        }
        // Entries are 64 four-byte ids, so the count word follows them: 8 + 256 = 264 for command
        // 34 and 12 + 256 = 268 for command 63.
        const size_t entriesAt = c.code == 34 ? 8 : 12;
        const size_t countAt = c.code == 34 ? 264 : 268;
        pfSimMmpSetReply(c.code, entriesAt, ids);
        std::vector<uint8_t> count(4);
        pfStoreU32(count.data(), c.driverCount);
        pfSimMmpSetReply(c.code, countAt, count);

        // One slot beyond capacity, filled with a sentinel, detects any write past the reported
        // count.
        std::vector<uint32_t> out(c.capacity + 1, 0xEEEEEEEEu);
        uint32_t n = c.capacity;
        const int32_t result = c.code == 34 ? mmp_get_conf_bridges(reinterpret_cast<int32_t*>(out.data()), &n)
                                            : mmp_command_63(5, out.data(), &n);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(n, c.expected);
        // The caller's capacity must reach the driver as given, before any clamping.
        EXPECT_EQ(last().values.at("capacity"), c.capacity);
        for (uint32_t i = 0; i < c.expected; ++i) {
            EXPECT_EQ(out[i], i + 1);
        }
        EXPECT_EQ(out[c.expected], 0xEEEEEEEEu);
    }
    // After a failed ioctl, both the count and the list must keep the caller's values.
    pfSimMmpFailIoctl(34);
    int32_t bridges[4] = {-1, -1, -1, -1};
    uint32_t n = 4;
    testing::internal::CaptureStdout();
    EXPECT_EQ(mmp_get_conf_bridges(bridges, &n), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(bridges[0], -1);
    // A null list is refused with -1.
    EXPECT_EQ(mmp_get_conf_bridges(nullptr, &n), -1);
}

TEST_F(MmpCmdTest, ConfigurationTextTravelsWithItsTerminatingZero)
{
    // The length counts the terminating zero: "abc" is sent as 4 bytes.
    EXPECT_EQ(mmp_set_configuration("abc"), 0);
    const PfSimMmpCommand seen = last();
    EXPECT_EQ(seen.values.at("length"), 4u);
    EXPECT_EQ(seen.blobs.at("text"), (std::vector<uint8_t>{'a', 'b', 'c', 0}));
    EXPECT_EQ(seen.strayBytes, 0u);
}

TEST_F(MmpCmdTest, PlaybackDataGoesByAddressAndCountsAreBounded)
{
    int32_t line = -1;
    // Writing and reading need an open playback line; its id comes from the simulated driver.
    ASSERT_EQ(mmp_open_playback_line(1, 3, &line), 0);
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    uint32_t taken = 0;
    // The data travels by address and must arrive as the same 5 bytes, with taken reporting all of
    // them.
    EXPECT_EQ(mmp_playback_line_write(line, data, sizeof data, &taken), 0);
    EXPECT_EQ(last().blobs.at("data"), std::vector<uint8_t>(data, data + 5));
    EXPECT_EQ(last().values.at("length"), 5u);
    EXPECT_EQ(taken, 5u);

    pfSimMmpSetPlaybackData({9, 8, 7});
    uint8_t buffer[16] = {};
    uint32_t delivered = 0;
    // Only 3 bytes are recorded, so 3 are delivered even though 16 were asked for.
    EXPECT_EQ(mmp_playback_line_read(line, buffer, sizeof buffer, &delivered), 0);
    EXPECT_EQ(delivered, 3u);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(buffer[2], 7);
    EXPECT_EQ(last().values.at("size"), 16u);

    // A line with nothing recorded delivers nothing.
    pfSimMmpSetPlaybackData({});
    EXPECT_EQ(mmp_playback_line_read(line, buffer, sizeof buffer, &delivered), 0);
    EXPECT_EQ(delivered, 0u);

    // A driver that claims more than the buffer holds is held to the buffer.
    pfSimMmpSetReply(30, 20, {0x88, 0x13, 0, 0});
    // The count scripted at offset 20 of command 30 is far above 16, and the delivered count is
    // cut to the buffer size.
    EXPECT_EQ(mmp_playback_line_read(line, buffer, sizeof buffer, &delivered), 0);
    EXPECT_EQ(delivered, 16u);
}

TEST_F(MmpCmdTest, RegisteredCallbackReceivesEvents)
{
    // Statics, because a lambda converted to the plain function pointer mmp_event_callback cannot
    // capture.
    static std::mutex mutex;
    static std::condition_variable cv;
    static uint32_t seenType = 0;
    static bool seen = false;
    const mmp_event_callback callback = [](mmp_event* event) {
        std::lock_guard<std::mutex> lock(mutex);
        seenType = event->type;
        seen = true;
        cv.notify_all();
        return 0;
    };
    // The event arrives on another thread, so the test waits on the condition variable instead of
    // checking right away.
    ASSERT_EQ(mmp_register_events(kMask, callback), 0);
    std::vector<uint8_t> event(MMP_EVENT_SIZE, 0);
    // The event type is the first byte of the event.
    event[0] = 6;
    pfSimMmpInjectEvent(event);
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [] { return seen; });
    EXPECT_EQ(seenType, 6u);
    lock.unlock();
    // Stops the library and clears the callback, leaving nothing registered that points at this
    // test's statics.
    mmp_end();
    mmp_set_event_callback(nullptr);
}

TEST_F(MmpCmdTest, CommandThirtyOneUsesOneBlockAndAnEmptyTextOnFailure)
{
    // The version text is read from offset 8 of the reply block.
    pfSimMmpSetReply(31, 8, {'v', '1', '.', '2', 0});
    EXPECT_STREQ(mmp_command_31(), "v1.2");

    // A text without an end stops inside the block.
    pfDevSimInstall();
    // Fills the block to its end with no terminator; the returned text stops one byte short, at
    // MMP_CMD_SIZE - 9 characters.
    pfSimMmpSetReply(31, 8, std::vector<uint8_t>(MMP_CMD_SIZE - 8, 'x'));
    EXPECT_EQ(std::strlen(mmp_command_31()), MMP_CMD_SIZE - 8 - 1);

    // A nonzero result from the driver gives an empty text.
    pfSimMmpSetResult(31, 2);
    EXPECT_STREQ(mmp_command_31(), "");

    // With the library stopped and the event device absent, the command cannot reach the driver
    // and returns an empty text.
    mmp_end();
    pfDevSimSetPresent(PF_DEVICE_MMP_EVENT, false);
    testing::internal::CaptureStdout();
    EXPECT_STREQ(mmp_command_31(), "");
    testing::internal::GetCapturedStdout();
}

TEST_F(MmpCmdTest, EndSendsTheShutdownCommandWhileOpen)
{
    // The only command sent is 28, and the device is left closed.
    EXPECT_EQ(mmp_end(), 0);
    ASSERT_EQ(pfSimMmpCommands().size(), 1u);
    EXPECT_EQ(last().code, 28u);
    EXPECT_EQ(last().strayBytes, 0u);
    EXPECT_EQ(pfDevSimOpenCount(PF_DEVICE_MMP), 0);
    pfSimMmpClearCommands();
    // A second mmp_end on a closed library sends nothing and still returns 0.
    EXPECT_EQ(mmp_end(), 0);
    EXPECT_TRUE(pfSimMmpCommands().empty());
}

TEST_F(MmpCmdTest, StartWithConfiguration)
{
    mmp_end();
    pfSimMmpClearCommands();
    EXPECT_EQ(mmp_init_with_configuration("<mmp/>"), 0);
    ASSERT_EQ(pfSimMmpCommands().size(), 1u);
    // The configuration text is sent with its terminating zero, 7 bytes for six characters.
    EXPECT_EQ(last().blobs.at("text"), textField("<mmp/>", 7));

    // A refused configuration stops the library again and is returned.
    mmp_end();
    pfSimMmpClearCommands();
    // Command 27 is made to return 3, which the call must return after sending shutdown command 28
    // and closing both devices.
    pfSimMmpSetResult(27, 3);
    EXPECT_EQ(mmp_init_with_configuration("<mmp/>"), 3);
    ASSERT_EQ(pfSimMmpCommands().size(), 2u);
    EXPECT_EQ(last().code, 28u);
    EXPECT_EQ(pfDevSimOpenCount(PF_DEVICE_MMP), 0);
    EXPECT_EQ(pfDevSimOpenCount(PF_DEVICE_MMP_EVENT), 0);

    // With the command device absent, starting returns -1.
    pfDevSimSetPresent(PF_DEVICE_MMP, false);
    testing::internal::CaptureStdout();
    EXPECT_EQ(mmp_init_with_configuration("<mmp/>"), -1);
    testing::internal::GetCapturedStdout();
}

TEST_F(MmpCmdTest, MissingValueOrTextIsRefused)
{
    testing::internal::CaptureStdout();
    // Both null-argument calls return -1 before any command reaches the driver, as the empty log
    // then confirms.
    EXPECT_EQ(mmp_command_65(1, nullptr), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mmp_set_configuration(nullptr), -1);
    EXPECT_TRUE(pfSimMmpCommands().empty());
}

} // namespace
