/*
 * Tests for the voice media layer's start-up, shutdown, event delivery, configuration file reading
 * and local address helpers, run against the device simulator. The handlers onMmp and onSlic
 * record every event they receive, along with the thread that delivered it, in a global list
 * guarded by a mutex, and waitFor blocks on a condition variable until enough events have arrived.
 * This lets tests check events that cross threads. The fixture stops the libraries its parent
 * started, so that tavgw_media_init starts them itself. It also points the configuration at a
 * one-line XML file, and TearDown shuts the layer down before the parent tears down.
 */
#include "media/tests/voice_media_fixture.h"
#include "media/voice/velcor_media_addr.h"
#include "media/voice/velcor_media_active.h"
#include "media/voice/velcor_media_core.h"
#include "media/voice/velcor_media_slic.h"

#include "platform/pfbytes.h"
#include "testing/death_tests.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <memory>
#include <thread>

namespace {

// One captured event: its kind, a fixed-size copy of the payload, the length the sender gave, and
// the delivering thread, so tests can check that delivery happened off the test thread.
struct Delivered {
    uint32_t kind;
    std::vector<uint8_t> payload;
    int length;
    std::thread::id thread;
};

// Shared by all handlers and tests, so SetUp empties gDelivered before each test.
std::mutex gMutex;
std::condition_variable gArrived;
std::vector<Delivered> gDelivered;

// Copies VELCOR_MEDIA_EVENT_PAYLOAD bytes whatever length says, so each caller must pass a buffer
// of at least that size.
void deliver(uint32_t kind, const uint8_t* payload, int length)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gDelivered.push_back({kind, std::vector<uint8_t>(payload, payload + VELCOR_MEDIA_EVENT_PAYLOAD), length,
                          std::this_thread::get_id()});
    // Notifies while still holding the lock, which wakes any waitFor to recheck the count.
    gArrived.notify_all();
}

int onMmp(const uint8_t* payload, int length)
{
    deliver(VELCOR_MEDIA_EVENT_MMP, payload, length);
    return 0;
}

int onSlic(const uint8_t* payload, int length)
{
    deliver(VELCOR_MEDIA_EVENT_SLIC, payload, length);
    return 0;
}

// Waits with no timeout and returns a copy of everything recorded so far, which may be more than
// n. The predicate also covers events that arrived before the wait began.
std::vector<Delivered> waitFor(size_t n)
{
    std::unique_lock<std::mutex> lock(gMutex);
    gArrived.wait(lock, [n] { return gDelivered.size() >= n; });
    return gDelivered;
}

// A port on 127.0.0.1 that nothing holds at this moment.
uint16_t freeLoopbackPort()
{
    // Binding to port 0 lets the kernel pick a free port, and getsockname reads it back. The
    // socket is closed before returning, so something else could take the port before the test
    // binds it.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

class VoiceCoreTest : public VoiceMediaTest {
protected:
    void SetUp() override
    {
        VoiceMediaTest::SetUp();
        // The fixture started both libraries; the layer starts them itself.
        libslic_shutdown();
        mmp_end();
        // Drops what the fixture's start recorded, so commands() sees only what tavgw_media_init
        // sends.
        clearRecords();
        {
            std::lock_guard<std::mutex> lock(gMutex);
            // Events of an earlier test must not satisfy this test's waitFor.
            gDelivered.clear();
        }
        velcor_media_set_event_handlers(nullptr, nullptr, nullptr);
        config_.ipc_client_port = 0;
        // A single line element. The start-up test expects this exact text, NUL included, in
        // command 27.
        xml_ = writeFile("mmp_cfg.xml", "<mmp><line id=\"0\"/></mmp>");
        std::snprintf(config_.configuration_file, sizeof config_.configuration_file, "%s", xml_.c_str());
    }
    void TearDown() override
    {
        // Runs even when the test already shut the layer down itself.
        tavgw_media_shutdown();
        velcor_media_set_event_handlers(nullptr, nullptr, nullptr);
        VoiceMediaTest::TearDown();
    }

    std::string writeFile(const std::string& name, const std::string& content)
    {
        const std::string path = (dir_ / name).string();
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before its path is used.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::string xml_;
};

TEST_F(VoiceCoreTest, StartUpConfiguresTheProcessorAndRegistersItsEvents)
{
    ASSERT_EQ(tavgw_media_init(&config_), 0);
    const std::vector<PfSimMmpCommand> cfg = commands(27);
    ASSERT_EQ(cfg.size(), 1u);
    const std::vector<uint8_t>& text = cfg[0].blobs.at("text");
    // The file text is sent with its terminating NUL.
    EXPECT_EQ(std::string(text.begin(), text.end()), std::string("<mmp><line id=\"0\"/></mmp>") + '\0');
    const std::vector<PfSimMmpCommand> reg = commands(1);
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_EQ(reg[0].blobs.at("mask"), (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1}));
    // Start-up installs the layer's SLIC callback in the caller's record.
    EXPECT_EQ(config_.slic.event_cb, velcor_media_slic_event_cb);
    EXPECT_NE(velcor_media_codec_get_next_codec(nullptr), nullptr);
    EXPECT_EQ(velcor_media_get_rtp_sockaddr().port, 4000u);
    // RTCP takes the port one above RTP, as the reconfigure test shows again with 5000 and 5001.
    EXPECT_EQ(velcor_media_get_rtcp_sockaddr().port, 4001u);
}

TEST_F(VoiceCoreTest, HookChangeReachesTheHandlerThroughTheLoopbackSocketOnTheSlicThread)
{
    // An all-zero 14-byte mask is passed; SLIC and media processor events both still reach the
    // handlers below.
    const uint8_t enable[14] = {};
    velcor_media_set_event_handlers(enable, onMmp, onSlic);
    ASSERT_EQ(tavgw_media_init(&config_), 0);
    pfSimSlicQueueHookReads(1, {1});
    pfSimSlicInjectEvents(1, {11});
    const std::vector<Delivered> got = waitFor(1);
    EXPECT_EQ(got[0].kind, static_cast<uint32_t>(VELCOR_MEDIA_EVENT_SLIC));
    // 244 is the size of each SLIC event; velcor_media_slic_event_cb returns the same number in
    // the next test.
    EXPECT_EQ(got[0].length, 244);
    EXPECT_EQ(pfLoadU32(got[0].payload.data()), static_cast<uint32_t>(LIBSLIC_EVENT_OFF_HOOK));
    EXPECT_EQ(pfLoadU32(got[0].payload.data() + 4), 1u);
    EXPECT_NE(got[0].thread, std::this_thread::get_id());

    // A media processor event travels whole on its own thread.
    std::vector<uint8_t> event(MMP_EVENT_SIZE);
    // Distinct bytes make any shift or truncation of the payload show in the comparison.
    for (size_t i = 0; i < event.size(); ++i)
        event[i] = static_cast<uint8_t>(i + 3);
    pfSimMmpInjectEvent(event);
    const std::vector<Delivered> both = waitFor(2);
    EXPECT_EQ(both[1].kind, static_cast<uint32_t>(VELCOR_MEDIA_EVENT_MMP));
    EXPECT_EQ(both[1].payload, event);
    EXPECT_NE(both[1].thread, std::this_thread::get_id());
    // SLIC and media processor events come from two different threads.
    EXPECT_NE(both[1].thread, got[0].thread);

    EXPECT_EQ(tavgw_media_shutdown(), 0);
    libslic_event hook{LIBSLIC_EVENT_ON_HOOK, 0, 0};
    EXPECT_EQ(velcor_media_slic_event_cb(&hook), -1); // socket closed
}

// The layer receives its own SLIC events over a loopback socket, so a fixed port lets a second
// socket send to it.
TEST_F(VoiceCoreTest, DatagramsFromElsewhereAreDroppedAndOwnEventsStillArrive)
{
    const uint16_t port = freeLoopbackPort();
    config_.ipc_client_port = port;
    velcor_media_set_event_handlers(nullptr, onMmp, onSlic);
    ASSERT_EQ(tavgw_media_init(&config_), 0);

    // A forged SLIC event from another socket on this host.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Payload word 7 tells the forged event apart from the real one, whose second word is 0.
    velcor_media_ipc_event forged{};
    forged.type = VELCOR_MEDIA_EVENT_SLIC;
    pfStoreU32(forged.payload + 4, 7);
    ASSERT_EQ(::sendto(fd, &forged, sizeof forged, 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(sizeof forged));
    ::close(fd);

    libslic_event hook{LIBSLIC_EVENT_ON_HOOK, 0, 0};
    // The callback returns the number of bytes it sent.
    EXPECT_EQ(velcor_media_slic_event_cb(&hook), 244);
    const std::vector<Delivered> got = waitFor(1);
    // The forged datagram went out first, so had it been accepted it would most likely be at index
    // 0 and fail these checks.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(pfLoadU32(got[0].payload.data()), static_cast<uint32_t>(LIBSLIC_EVENT_ON_HOOK));
    EXPECT_EQ(pfLoadU32(got[0].payload.data() + 4), 0u);
}

TEST_F(VoiceCoreTest, DispatchByType)
{
    velcor_media_set_event_handlers(nullptr, onMmp, nullptr);
    velcor_media_ipc_event e{};
    e.type = 3;
    // Every call returns 1, whether the type is unknown, has no handler, or the buffer is null,
    // and none of them delivers anything.
    EXPECT_EQ(velcor_media_ipc_on_data_read(reinterpret_cast<const uint8_t*>(&e), sizeof e), 1);
    e.type = VELCOR_MEDIA_EVENT_SLIC; // no handler: dropped
    EXPECT_EQ(velcor_media_ipc_on_data_read(reinterpret_cast<const uint8_t*>(&e), sizeof e), 1);
    EXPECT_EQ(velcor_media_ipc_on_data_read(nullptr, 0), 1);
    {
        std::lock_guard<std::mutex> lock(gMutex);
        EXPECT_TRUE(gDelivered.empty());
    }
    e.type = VELCOR_MEDIA_EVENT_MMP;
    e.payload[0] = 9;
    EXPECT_EQ(velcor_media_ipc_on_data_read(reinterpret_cast<const uint8_t*>(&e), sizeof e), 1);
    ASSERT_EQ(waitFor(1)[0].payload[0], 9);
}

TEST_F(VoiceCoreTest, ConfigurationFileList)
{
    const std::string second = writeFile("second.xml", "<b/>");
    const std::string missing = (dir_ / "missing.xml").string();
    // Names are separated by ';'. The missing first file is passed over, and the result is the
    // byte count of "<b/>".
    EXPECT_EQ(velcor_media_read_configuration_file((missing + ";" + second).c_str()), 4);
    EXPECT_STREQ(velcor_media_xml_text(), "<b/>");

    // A file of exactly VELCOR_MEDIA_XML_MAX bytes is refused, and one byte less is accepted. The
    // 65535 below shows the limit is 65536, leaving room for the terminator.
    const std::string big = writeFile("big.xml", std::string(VELCOR_MEDIA_XML_MAX, 'x'));
    const std::string largest = writeFile("largest.xml", std::string(VELCOR_MEDIA_XML_MAX - 1, 'y'));
    EXPECT_EQ(velcor_media_read_configuration_file(big.c_str()), -1);
    EXPECT_STREQ(velcor_media_xml_text(), "<b/>"); // untouched by a failed read
    // The oversize first entry is passed over like a missing one.
    EXPECT_EQ(velcor_media_read_configuration_file((big + ";" + largest).c_str()), 65535);
    EXPECT_EQ(std::strlen(velcor_media_xml_text()), 65535u);

    const std::string empty = writeFile("empty.xml", "");
    // An empty file is a success of 0 bytes and clears the held text.
    EXPECT_EQ(velcor_media_read_configuration_file(empty.c_str()), 0);
    EXPECT_STREQ(velcor_media_xml_text(), "");
    EXPECT_EQ(velcor_media_read_configuration_file(""), -1);
    EXPECT_EQ(velcor_media_read_configuration_file(missing.c_str()), -1);
    EXPECT_EQ(velcor_media_read_xml(dir_.c_str()), -1); // a folder is no file
}

TEST_F(VoiceCoreTest, StartUpFailures)
{
    std::snprintf(config_.configuration_file, sizeof config_.configuration_file, "%s",
                  (dir_ / "none.xml").c_str());
    // A missing configuration fails the start before any command is sent or the codec table is
    // built.
    EXPECT_EQ(tavgw_media_init(&config_), -1);
    EXPECT_TRUE(codes().empty());
    EXPECT_EQ(velcor_media_codec_get_next_codec(nullptr), nullptr);

    std::snprintf(config_.configuration_file, sizeof config_.configuration_file, "%s", xml_.c_str());
    pfDevSimSetPresent(PF_DEVICE_MMP, false);
    // Without the media processor the start fails. Shutdown still runs, and presence is restored
    // so later tests find the device.
    EXPECT_LT(tavgw_media_init(&config_), 0);
    tavgw_media_shutdown();
    pfDevSimSetPresent(PF_DEVICE_MMP, true);

}

TEST_F(VoiceCoreTest, FailedSlicStartUpLeavesTheProcessorRunning)
{
    // The failed lines stay marked in the process: checked in a child.
    zntest::useThreadsafeDeathTests();
    // The child reports through its exit code, since expectations inside the child never reach the
    // parent. std::_Exit skips destructors and atexit handlers.
    EXPECT_EXIT(
        {
            pfSimSlicSetChipPresent(0, false);
            pfSimSlicSetChipPresent(1, false);
            bool ok = tavgw_media_init(&config_) == -1;
            ok = ok && commands(1).empty();     // media events never registered
            ok = ok && commands(27).size() == 1u; // the media processor stays up
            tavgw_media_shutdown();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(VoiceCoreTest, ReconfigureRebuildsCodecsAndAddresses)
{
    ASSERT_EQ(tavgw_media_init(&config_), 0);
    auto next = std::make_shared<velcor_config>();
    voiceDefaults(next.get());
    next->rtp_port = 5000;
    voiceSetCodec(next.get(), 1, "PCMA", 8);
    voiceSetStr(&next->host_media_addr, "192.0.2.9");
    // Reconfigure installs the very shared record it is given, as the pointer equality shows.
    velcor_media_reconfigure(next);
    EXPECT_EQ(velcor_media_active_config(), next);
    EXPECT_EQ(velcor_media_get_rtp_sockaddr().port, 5000u);
    EXPECT_EQ(velcor_media_get_rtcp_sockaddr().port, 5001u);
    EXPECT_EQ(velcor_media_get_rtp_sockaddr().ipv4, inet_addr("192.0.2.9"));
    const velcor_media_text_view pcma = velcor_media_str_view("PCMA");
    // The codec table was rebuilt from the new record's codec list.
    EXPECT_NE(velcor_media_codec_get_description(&pcma, 8), nullptr);
    // The table refers to the new record's texts.
    velcor_media_codec_shutdown();
}

TEST_F(VoiceCoreTest, LocalRtpPortsAndAddresses)
{
    // The ports and addresses are those of the record last put in force.
    config_.rtp_port = 4000;
    config_.rtp_count = 8;
    velcor_media_set_local_addresses(&config_);
    const struct {
        int32_t index;
        uint32_t port;
    } cases[] = {{0, 4000}, {1, 4002}, {7, 4014}, {-1, 4000}, {8, 4000}};
    for (const auto& c : cases)
        EXPECT_EQ(velcor_media_get_local_rtpport(c.index), c.port) << c.index;
    config_.rtp_port = 65534;
    velcor_media_set_local_addresses(&config_);
    EXPECT_EQ(velcor_media_get_local_rtpport(1), 65534u); // wraps to 0: the configured port

    velcor_media_sockaddr a{};
    a.family = 7;
    // An empty text gives family 0 and result 0, but the port is still stored.
    EXPECT_EQ(velcor_media_sockaddr_init(&a, "", 0, 9), 0);
    EXPECT_EQ(a.family, 0u);
    EXPECT_EQ(a.port, 9u);
    const std::string sixteen = "192.168.100.2001";
    EXPECT_EQ(velcor_media_sockaddr_init(&a, sixteen.c_str(), 16, 10), 0); // taken as IPv4, no address
    EXPECT_EQ(a.family, 0u);
    // Only the given length is parsed. The address is kept in network order, as inet_addr gives
    // it.
    EXPECT_EQ(velcor_media_sockaddr_init(&a, "10.1.2.3", 8, 11), 1);
    EXPECT_EQ(a.ipv4, inet_addr("10.1.2.3"));
    // get_addr points at the address field that matches the family.
    EXPECT_EQ(velcor_media_sockaddr_get_addr(&a), &a.ipv4);
    const std::string v6 = "2001:db8::1234:5678";
    EXPECT_EQ(velcor_media_sockaddr_init(&a, v6.c_str(), static_cast<uint32_t>(v6.size()), 12), 1);
    EXPECT_EQ(a.family, 1u);
    // The first byte of the IPv6 text "2001" becomes 0x20.
    EXPECT_EQ(a.ipv6[0], 0x20);
    EXPECT_EQ(velcor_media_sockaddr_get_addr(&a), a.ipv6);
    const std::string seventeen(17, '1');
    // Seventeen characters give no address and family 0, yet the port is still set.
    EXPECT_EQ(velcor_media_sockaddr_init(&a, seventeen.c_str(), 17, 13), 0);
    EXPECT_EQ(a.family, 0u);
    EXPECT_EQ(a.port, 13u);

    voiceSetStr(&config_.host_addr, "192.0.2.5");
    velcor_media_set_local_addresses(&config_);
    EXPECT_STREQ(velcor_media_get_host_addr(), "192.0.2.5");
    const velcor_config cleared{};
    // A zeroed record clears the host address to an empty string.
    velcor_media_set_local_addresses(&cleared);
    EXPECT_STREQ(velcor_media_get_host_addr(), "");
}

} // namespace
