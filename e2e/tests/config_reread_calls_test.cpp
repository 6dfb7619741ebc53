// The configuration read again and again (RECONFIG and WAN change
// indications, the file changed between them: codec order and media
// address) and the media address moved by request 2, while the controller sets calls up, changes them and tears them
// down: no call is refused, and every answer names a codec its IP line runs
// and the address and port it listens on.

#include <atomic>
#include <cctype>
#include <thread>

#include "e2e/tests/media_text.h"
#include "e2e/tests/unit_fixture.h"
#include "testing/wait_bounds.h"

namespace {

using namespace media_text;

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string found(const std::string& text, const std::string& pattern)
{
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? std::string(m[1]) : "";
}

// The media processor's codec type of a payload number the answers give.
std::string codecTypeOf(const std::string& pt)
{
    return pt == "0" ? "2" : pt == "8" ? "1" : "?";
}

class ConfigRereadCalls : public UnitE2e {
protected:
    // Request 2: the media address; the first word of the reply, or -1.
    static int setMediaAddress(const std::string& address)
    {
        MipcClient client{};
        if (mipc_client_open(&client, "tavrin") != 0) {
            return -1;
        }
        uint8_t payload[32] = {};
        address.copy(reinterpret_cast<char*>(payload), sizeof payload - 1);
        uint8_t reply[4] = {};
        uint32_t length = 0;
        const int rc =
            mipc_client_call(&client, 2, payload, sizeof payload, reply, sizeof reply, &length, zntest::kAnswerMs);
        mipc_client_close(&client);
        return rc == 0 && length == sizeof reply ? static_cast<int>(pfLoadU32(reply)) : -1;
    }

    std::string media(bool pcmuFirst, const std::string& address)
    {
        mediaConfig = pcmuFirst ? kCodecs
                                : "<codecs><codec><name>PCMA</name><payload_type>8</payload_type><status>1</status>"
                                  "</codec><codec><name>PCMU</name><payload_type>0</payload_type><status>1</status>"
                                  "</codec></codecs>";
        return "<host_media_addr>" + address + "</host_media_addr>";
    }

    // The reply of a transaction that must succeed, in lower case.
    std::string ok(const std::string& actions)
    {
        const std::string reply = lower(send(actions));
        EXPECT_NE(reply.find("reply = "), std::string::npos) << actions << "\n" << reply;
        EXPECT_EQ(reply.find("error"), std::string::npos) << actions << "\n" << reply;
        return reply;
    }

    // The reply's Local answer against the call's IP line: one codec, the
    // address and port it listens on.
    void agree(const std::string& reply, const std::string& step)
    {
        SCOPED_TRACE(step);
        const size_t at = reply.find("local {");
        ASSERT_NE(at, std::string::npos) << reply;
        const std::string answer = reply.substr(at, reply.find('}', at) - at);
        const std::string address = found(answer, R"(c=in ip4 ([0-9.]+))");
        const std::string port = found(answer, R"(m=audio ([0-9]+) )");
        const std::string pt = found(answer, R"(m=audio [0-9]+ rtp/avp ([0-9]+))");
        DevsimState::Line ip;
        const DevsimState s = devsimState();
        ASSERT_TRUE(s.callWired(0, kFarEndAddress + ":7000", &ip)) << reply;
        EXPECT_EQ(ip.fields["local"], address + ":" + port) << reply << "\n" << s.text;
        EXPECT_EQ(ip.fields["codec"], codecTypeOf(pt)) << reply << "\n" << s.text;
        EXPECT_EQ(ip.fields["rx_pt"], pt) << reply << "\n" << s.text;
    }
};

TEST_F(ConfigRereadCalls, NoCallIsRefusedAndEveryAnswerNamesWhatItsIpLineRuns)
{
    // Two addresses the file gives in turn, two others request 2 gives.
    const std::string addresses[] = {zntest::loopbackAddress("127.0.6.140"), zntest::loopbackAddress("127.0.6.141"),
                                     zntest::loopbackAddress("127.0.6.142"), zntest::loopbackAddress("127.0.6.143")};
    start(70, media(true, addresses[0]));
    ASSERT_FALSE(HasFatalFailure());

    std::atomic<bool> stop{false};
    std::atomic<int> indications{0};
    std::thread operatorSide([&] {
        for (int i = 0; !stop.load(); ++i) {
            if (i % 2 == 0) {
                // Request 2 moves the address.
                EXPECT_EQ(setMediaAddress(addresses[2 + (i / 2) % 2]), 0);
            } else {
                // The file changed and read again: a RECONFIG, or a WAN
                // change (flag 1: the WAN is up). The endpoint answers
                // request 6 once the reread before it is done.
                writeConfig(mgcIp, mgcIp, media(i % 4 == 1, addresses[(i / 4) % 2]));
                if (request(9, i % 4 == 1 ? std::vector<uint32_t>{1, 0} : std::vector<uint32_t>{2, 1}, true) == 0)
                    ++indications;
                request(6, {0});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });

    const std::string descriptors = local("0 8") + ", " + remote("0 8");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(25);
    int calls = 0;
    while (std::chrono::steady_clock::now() < until && !HasFailure()) {
        SCOPED_TRACE("call " + std::to_string(calls));
        const std::string added =
            ok("Context = $ { Add = aaln/0 { Media { Stream = 1 { LocalControl { Mode = SendReceive } } } }, "
               "Add = $ { " + stream({mode("SendReceive"), descriptors}) + " } }");
        const std::string context = found(added, R"(context = ([0-9]+))");
        const std::string rtp = found(added, R"(add = ((?!aaln)[a-z0-9/]+))");
        ASSERT_FALSE(context.empty() || rtp.empty()) << added;
        agree(added, "added");
        // The same Local and Remote again, then a one-way mode that opens
        // the IP line anew and both ways again, while rereads go on.
        for (const char* way : {"SendReceive", "SendReceive", "SendReceive", "SendOnly", "SendReceive"}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            agree(ok("Context = " + context + " { Modify = " + rtp + " { " + stream({mode(way), descriptors}) + " } }"),
                  way);
        }
        ok("Context = " + context + " { Subtract = * }");
        ++calls;
    }
    stop = true;
    operatorSide.join();
    EXPECT_GT(calls, 5);
    EXPECT_GT(indications.load(), 3);
}

// A call up on PCMU, whose own table holds PCMA at 8 and 20 ms, switches to
// voice-band data on a modem tone with that PCMA after a reread took PCMA
// out of the table in force.
TEST_F(ConfigRereadCalls, ACallSwitchedToVoiceBandDataAfterARereadTookPcmaOutRunsItsOwnPcma)
{
    const std::string address = zntest::loopbackAddress("127.0.6.156");
    start(72, media(true, address));
    ASSERT_FALSE(HasFatalFailure());
    const std::string added =
        ok("Context = $ { Add = aaln/0 { Media { Stream = 1 { LocalControl { Mode = SendReceive } } } }, "
           "Add = $ { " + stream({mode("SendReceive"), local("0 8") + ", " + remote("0 8")}) + " } }");
    agree(added, "added");
    ASSERT_FALSE(HasFatalFailure());

    mediaConfig = "<codecs><codec><name>PCMU</name><payload_type>0</payload_type><status>1</status></codec>"
                  "<codec><name>G729</name><payload_type>18</payload_type><status>1</status></codec></codecs>";
    writeConfig(mgcIp, mgcIp, "<host_media_addr>" + address + "</host_media_addr>");
    ASSERT_EQ(request(9, {1, 0}, true), 0);  // RECONFIG
    request(6, {0});                           // answered once the reread is done

    // Tone 8 (a modem's) on line 0: a whole tone detection event of the
    // fax-tone profile.
    std::string hex = "00000000000000006400000008000000";
    hex.resize(480, '0');
    ASSERT_EQ(devsim("mmp-event " + hex), "ok\n");
    // The call's IP line, once the event thread has switched it.
    DevsimState::Line ip;
    DevsimState s;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s = devsimState();
        for (const auto& [id, line] : s.lines) {
            if (line.kind == "ip" && line.fields.at("remote") == kFarEndAddress + ":7000")
                ip = line;
        }
    } while (ip.fields["mode"] != "vbd" && std::chrono::steady_clock::now() < until);
    ASSERT_EQ(ip.fields["mode"], "vbd") << s.text;
    EXPECT_EQ(ip.fields["codec"], "1") << "PCMA\n" << s.text;
    EXPECT_EQ(ip.fields["tx_pt"], "8") << s.text;
    EXPECT_EQ(ip.fields["ptime"], "20") << s.text;
}

} // namespace
