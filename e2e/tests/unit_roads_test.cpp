// The roads of the unit end to end: registration, line events to Notify,
// digit maps, a call's set-up and tear-down with SDP, ringing, the
// controller's forced restart; then every datagram of the run decoded by
// the independent H.248 decoder and, where it is installed, by tshark.

#include "e2e/tests/unit_fixture.h"

namespace {

const char kOffer[] = "v=0\\nc=IN IP4 $\\nm=audio $ RTP/AVP 0 8\\n";
const char kRemote[] = "v=0\\nc=IN IP4 127.0.0.3\\nm=audio 7000 RTP/AVP 0\\n";

class UnitRoads : public UnitE2e {
protected:
    // The Notify of one event on one line; "" at the bound.
    std::string waitNotify(const std::string& line, const std::string& event)
    {
        return mgc->waitLine({"request\t", "Notify = " + line, event});
    }

    void checkCaptureDecodes()
    {
        const auto all = datagrams();
        ASSERT_GT(all.size(), 20u);
        const std::string folder = dir + "/capture";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        std::string files;
        std::vector<std::string> fromGateway;
        std::vector<std::string> toGateway;
        for (size_t i = 0; i < all.size(); ++i) {
            const std::string file = folder + "/" + std::to_string(i) + ".txt";
            std::ofstream(file) << all[i].second;
            files += " '" + file + "'";
            (all[i].first == "in" ? fromGateway : toGateway).push_back(all[i].second);
        }
        int status = 0;
        const std::string checked =
            runCommand(std::string(ZN_SHARED_DIR) + "/tools/h248-check" + files + " 2>&1", &status);
        EXPECT_EQ(status, 0) << checked;
        EXPECT_EQ(checked.find("invalid"), std::string::npos) << checked;

        if (!haveProgram("tshark") || !haveProgram("text2pcap")) {
            std::fprintf(stderr, "tshark or text2pcap not installed: capture decoded by h248-check only\n");
            return;
        }
        // Both directions as UDP between the two addresses on port 2944,
        // which tshark decodes as H.248 text.
        const struct {
            const std::vector<std::string>* packets;
            std::string from;
            std::string to;
            const char* name;
        } sides[] = {{&fromGateway, gatewayIp, mgcIp, "in"}, {&toGateway, mgcIp, gatewayIp, "out"}};
        for (const auto& side : sides) {
            const std::string hex = folder + "/" + side.name + ".hex";
            const std::string pcap = folder + "/" + side.name + ".pcap";
            std::ofstream(hex) << text2pcapHexDump(*side.packets);
            runCommand("text2pcap -q -4 " + side.from + "," + side.to + " -u 2944,2944 '" + hex + "' '" + pcap +
                           "' 2>&1",
                       &status);
            ASSERT_EQ(status, 0) << side.name;
            const std::string dissected = runCommand("tshark -r '" + pcap + "' -V 2>/dev/null", &status);
            ASSERT_EQ(status, 0) << side.name;
            std::vector<std::string> frames;
            for (size_t at = dissected.find("Frame "); at != std::string::npos;) {
                const size_t next = dissected.find("\nFrame ", at);
                frames.push_back(dissected.substr(at, next == std::string::npos ? std::string::npos : next - at));
                at = next == std::string::npos ? next : next + 1;
            }
            ASSERT_EQ(frames.size(), side.packets->size()) << side.name;
            for (size_t i = 0; i < frames.size(); ++i) {
                SCOPED_TRACE(std::string(side.name) + " datagram " + std::to_string(i));
                EXPECT_NE(frames[i].find("\nMEGACO\n"), std::string::npos) << frames[i];
                EXPECT_EQ(frames[i].find("[Malformed Packet"), std::string::npos) << frames[i];
                EXPECT_EQ(frames[i].find("Expert Info (Error"), std::string::npos) << frames[i];
            }
        }
    }
};

TEST_F(UnitRoads, FromRegistrationToForcedRestart)
{
    ASSERT_NO_FATAL_FAILURE(start(0));
    ASSERT_FALSE(HasFatalFailure());

    // Off-hook on line 0 is reported once the controller asks for it; line 1
    // is asked too.
    for (const char* line : {"aaln/0", "aaln/1"}) {
        const std::string reply = send("Context = - { Modify = " + std::string(line) + " { Events = 1 { al/of } } }");
        ASSERT_NE(reply.find(std::string("Modify = ") + line), std::string::npos) << reply;
        EXPECT_EQ(reply.find("Error"), std::string::npos) << reply;
    }
    EXPECT_EQ(devsim("hook 0 off"), "ok\n");
    ASSERT_FALSE(waitNotify("aaln/0", "al/of").empty()) << mgc->transcript();

    // A digit map and dialled digits give dd/ce with the digit string.
    std::string reply =
        send("Context = - { Modify = aaln/0 { Events = 2 { al/on, dd/ce { DigitMap = dm1 } }, DigitMap = dm1 { (xxx) } } }");
    ASSERT_EQ(reply.find("Error"), std::string::npos) << reply;
    EXPECT_EQ(devsim("digits 0 123"), "ok\n");
    const std::string digits = waitNotify("aaln/0", "dd/ce");
    ASSERT_FALSE(digits.empty()) << mgc->transcript();
    EXPECT_NE(digits.find("123"), std::string::npos) << digits;

    // The call: the line and an RTP termination chosen by the gateway, whose
    // answer carries the configured codec (PCMU first) and a port of the
    // configured RTP range.
    devsim("clear");
    reply = send(std::string("Context = $ { Add = aaln/0, Add = $ { Media { Stream = 1 { LocalControl { Mode = SendReceive }, "
                             "Local { \\n") + kOffer + "} } } } }");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(reply, m, std::regex("Context = ([0-9]+)"))) << reply;
    const std::string context = m[1];
    ASSERT_TRUE(std::regex_search(reply, m, std::regex("Add = ([a-z0-9/]+) \\{"))) << reply;
    const std::string rtp = m[1];
    ASSERT_TRUE(std::regex_search(reply, m, std::regex("m=audio ([0-9]+) RTP/AVP ([0-9 ]+)"))) << reply;
    const int port = std::stoi(m[1]);
    EXPECT_EQ(std::string(m[2]), "0") << reply;
    EXPECT_GE(port, kRtpPort);
    EXPECT_LT(port, kRtpPort + 4000);
    EXPECT_NE(reply.find("c=IN IP4 " + gatewayIp), std::string::npos) << reply;

    // The far end's address makes an IP line in the media processor, from
    // the port the gateway answered to the far end, in the line's bridge;
    // its RTCP goes to the port above.
    reply = send("Context = " + context + " { Modify = " + rtp +
                 " { Media { Stream = 1 { LocalControl { Mode = SendReceive }, Remote { \\n" + kRemote + "} } } } }");
    ASSERT_NE(reply.find("Modify = " + rtp), std::string::npos) << reply;
    EXPECT_EQ(reply.find("Error"), std::string::npos) << reply;
    DevsimState media = devsimState();
    DevsimState::Line ipLine;
    EXPECT_TRUE(media.callWired(0, "127.0.0.3:7000", &ipLine));
    EXPECT_EQ(ipLine.fields["local"], gatewayIp + ":" + std::to_string(port)) << media.text;
    EXPECT_EQ(ipLine.fields["tx_pt"], "0") << media.text;
    EXPECT_EQ(media.bridges.size(), 1u) << media.text;
    const std::string commands = devsim("mmp-commands");
    EXPECT_NE(commands.find("code=32 line=" + std::to_string(ipLine.id)), std::string::npos) << commands;
    EXPECT_NE(commands.find("port2=7001"), std::string::npos) << commands;

    // Ringing on line 1, stopped by its off-hook, which is reported.
    devsim("clear");
    reply = send("Context = - { Modify = aaln/1 { Signals { al/ri }, Events = 3 { al/of } } }");
    ASSERT_EQ(reply.find("Error"), std::string::npos) << reply;
    EXPECT_NE(devsim("slic-calls").find("nr=6 line=1 operation=5"), std::string::npos);
    EXPECT_EQ(devsim("hook 1 off"), "ok\n");
    ASSERT_FALSE(waitNotify("aaln/1", "al/of").empty()) << mgc->transcript();
    EXPECT_NE(devsim("slic-calls").find("nr=6 line=1 operation=6"), std::string::npos);

    // On-hook on line 0 is reported once the on-hook timer runs out.
    EXPECT_EQ(devsim("hook 0 on"), "ok\n");
    ASSERT_FALSE(waitNotify("aaln/0", "al/on").empty()) << mgc->transcript();

    // Tear-down: whatever the call opened in the media processor is closed,
    // and the gateway named nothing the media processor did not hold.
    reply = send("Context = " + context + " { Subtract = aaln/0, Subtract = " + rtp + " }");
    ASSERT_NE(reply.find("Subtract = " + rtp), std::string::npos) << reply;
    EXPECT_EQ(reply.find("Error"), std::string::npos) << reply;
    const DevsimState after = devsimState();
    EXPECT_TRUE(after.idle());
    EXPECT_EQ(after.lines.count(0), 0u) << "line 0 is on hook, its port closed: " << after.text;
    reply = send("Context = " + context + " { AuditValue = " + rtp + " { Audit { } } }");
    EXPECT_NE(reply.find("Error"), std::string::npos) << "the context is gone: " << reply;

    // The controller forces the gateway out of service: commands get 505
    // until it registers again, which a restart of the program does.
    reply = send("Context = - { ServiceChange = ROOT { Services { Method = Forced, Reason = \"905\" } } }");
    ASSERT_NE(reply.find("ServiceChange = root"), std::string::npos) << reply;
    reply = send("Context = - { Modify = aaln/0 { Events = 1 { al/of } } }");
    EXPECT_NE(reply.find("505"), std::string::npos) << reply;
    restart();
    waitRegistered();

    checkCaptureDecodes();
}

// Two calls at once, one on each line with a far end of its own: each has
// a bridge and an IP line of its own, and ending one leaves the other's as
// it was.
TEST_F(UnitRoads, OverlappingCallsKeepTheirMediaApart)
{
    ASSERT_NO_FATAL_FAILURE(start(2));
    ASSERT_FALSE(HasFatalFailure());
    struct Call {
        std::string line;
        std::string remote;
        std::string context;
        std::string rtp;
    } calls[] = {{"aaln/0", "127.0.0.3:7000", "", ""}, {"aaln/1", "127.0.0.4:7002", "", ""}};
    for (Call& call : calls) {
        const std::string address = call.remote.substr(0, call.remote.find(':'));
        const std::string port = call.remote.substr(call.remote.find(':') + 1);
        const std::string reply =
            send("Context = $ { Add = " + call.line + ", Add = $ { Media { Stream = 1 { LocalControl { Mode = "
                 "SendReceive }, Local { \\n" + std::string(kOffer) + "}, Remote { \\nv=0\\nc=IN IP4 " + address +
                 "\\nm=audio " + port + " RTP/AVP 0\\n} } } } }");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(reply, m, std::regex("Context = ([0-9]+)"))) << reply;
        call.context = m[1];
        ASSERT_TRUE(std::regex_search(reply, m, std::regex("Add = ([a-z0-9/]+) \\{"))) << reply;
        call.rtp = m[1];
        EXPECT_EQ(reply.find("Error"), std::string::npos) << reply;
    }
    const DevsimState both = devsimState();
    DevsimState::Line first;
    DevsimState::Line second;
    ASSERT_TRUE(both.callWired(0, calls[0].remote, &first));
    ASSERT_TRUE(both.callWired(1, calls[1].remote, &second));
    EXPECT_EQ(both.bridges.size(), 2u) << both.text;
    EXPECT_EQ(both.ipLines().size(), 2u) << both.text;
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first.fields["local"], second.fields["local"]) << "each call has a port of its own";

    const std::string reply =
        send("Context = " + calls[0].context + " { Subtract = aaln/0, Subtract = " + calls[0].rtp + " }");
    EXPECT_EQ(reply.find("Error"), std::string::npos) << reply;
    const DevsimState one = devsimState();
    DevsimState::Line left;
    EXPECT_TRUE(one.callWired(1, calls[1].remote, &left));
    EXPECT_EQ(left.fields, second.fields) << "the other call's IP line is as it was";
    EXPECT_EQ(one.bridges, (std::map<int, std::vector<int>>{{second.bridge, both.bridges.at(second.bridge)}}));
    EXPECT_EQ(one.ipLines().size(), 1u) << one.text;
    EXPECT_TRUE(one.refused.empty()) << one.text;

    send("Context = " + calls[1].context + " { Subtract = aaln/1, Subtract = " + calls[1].rtp + " }");
    EXPECT_TRUE(devsimState().idle());
}

} // namespace
