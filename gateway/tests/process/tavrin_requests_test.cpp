// tavrin as a process: its mipc requests, the indications that move the
// registration, and the phone lines worked through the device simulator.

#include "gateway/tests/process/tavrin_process.h"

namespace {

class TavrinRequests : public TavrinProcess {
protected:
    // The H.248 settings of request 1: gateway port, controller address, an
    // empty backup, registration by address, no mId, no heartbeat.
    std::vector<uint8_t> h248Settings(const std::string& mgcAddress)
    {
        std::vector<uint8_t> s(603, 0);
        s[0] = static_cast<uint8_t>(mgPort & 0xff);
        s[1] = static_cast<uint8_t>(mgPort >> 8);
        std::memcpy(&s[2], mgcAddress.data(), mgcAddress.size());
        return s;
    }

    void startRegistered(int n)
    {
        setUpAddresses(n);
        ASSERT_NO_FATAL_FAILURE(start());
        waitRegistered(*mgc);
        ASSERT_TRUE(waitWord(5, words({1}), 1)) << "line 1 registered";
        ASSERT_TRUE(waitWord(5, words({0}), 1)) << "line 0 registered";
    }
};

TEST_F(TavrinRequests, GettersAnswerTheirFixedReplies)
{
    startRegistered(2);
    struct Case {
        int32_t id;
        std::vector<uint8_t> request;
        std::vector<int32_t> reply;
    };
    const Case cases[] = {
        // result, registered, on hook, line usable
        {0, words({0}), {0, 1, 0, 1}},
        {0, words({1}), {0, 1, 0, 1}},
        {0, words({2}), {0, 0, 0, 0}},
        {5, words({0}), {1}},
        {5, words({2}), {-1}},
        {6, {}, {1}},
        {7, words({1}), {3}},
        {7, words({7}), {-1}},
        {8, words({0}), {0}},
        {8, words({2}), {-1}},
        // A termination name for line 3 changes nothing; a name that is no
        // H.248 name is refused.
        {3, [] { std::vector<uint8_t> r(36, 0); std::memcpy(r.data(), "aaln/9", 6); r[32] = 3; return r; }(), {0}},
        {3, [] { std::vector<uint8_t> r(36, 0); std::memcpy(r.data(), "a}b\r\n", 5); r[32] = 1; return r; }(), {-1}},
        {3, [] { std::vector<uint8_t> r(36, 0); std::memcpy(r.data(), "ROOT", 4); r[32] = 1; return r; }(), {-1}},
        // A media address that is no dotted IPv4 address is refused.
        {2, [] { std::vector<uint8_t> r(32, 0); std::memcpy(r.data(), "1.2.3.4 x", 9); return r; }(), {-1}},
        {2, [] { std::vector<uint8_t> r(32, 0); std::memcpy(r.data(), "999.999.999.999", 15); return r; }(), {-1}},
        {2, [] { std::vector<uint8_t> r(32, 0); std::memcpy(r.data(), "gw.example", 10); return r; }(), {-1}},
        {2, [] { std::vector<uint8_t> r(32, 0); std::memcpy(r.data(), "127.0.0.1", 9); return r; }(), {0}},
    };
    for (const Case& c : cases) {
        Reply r = call(c.id, c.request);
        ASSERT_EQ(r.rc, 0) << "id " << c.id;
        ASSERT_EQ(r.bytes.size(), 4 * c.reply.size()) << "id " << c.id;
        for (size_t i = 0; i < c.reply.size(); ++i) {
            EXPECT_EQ(r.word(i), c.reply[i]) << "id " << c.id << " word " << i;
        }
    }
    // A controller address with a line break never reaches the settings.
    Reply refused = call(1, h248Settings("127.0.0.9\r\nX"));
    ASSERT_EQ(refused.rc, 0);
    EXPECT_EQ(refused.word(0), -1);
    // Ids above 9 get no answer; the endpoint still serves afterwards.
    EXPECT_EQ(call(10, {}, 800).rc, MIPC_CLIENT_TIMEOUT);
    EXPECT_EQ(call(6, {}).word(0), 1);
}

TEST_F(TavrinRequests, ReconfigureMovesToAnotherControllerAndTakesALineOut)
{
    startRegistered(3);
    zntest::H248Mgc second;
    ASSERT_TRUE(second.start(otherIp));
    Reply r = call(1, h248Settings(otherIp));
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.word(0), 0);
    // No backup controller is configured: the rest still applies.
    call(9, words({1, 0}), 300);
    waitRegistered(second);
    ASSERT_TRUE(waitWord(5, words({0}), 1));
    ASSERT_TRUE(waitWord(5, words({1}), 1));

    // Line 1 (index 0) made inactive leaves with a Forced ServiceChange.
    const std::vector<std::string> forced = {"request\t", "ServiceChange = aaln/0", "Forced", "905"};
    const size_t before = second.waitLines(forced, 0).size();
    ASSERT_EQ(call(4, words({0, 1})).word(0), 0);
    call(9, words({1, 0}), 300);
    EXPECT_EQ(second.waitLines(forced, before + 1, 30000).size(), before + 1) << second.transcript();
    // The line is no longer registered; line 2 stays as it was.
    EXPECT_EQ(call(0, words({0})).word(1), 0);
    EXPECT_EQ(call(0, words({1})).word(1), 1);
}

TEST_F(TavrinRequests, WanAddressChangeRebinds)
{
    startRegistered(4);
    controllerSends("m1", "Context = - { Modify = aaln/0 { Events = 1 { al/of } } }");
    // Without the address flag nothing happens.
    call(9, words({2, 0}), 300);
    writeConfig(config(otherIp, mgcIp));
    call(9, words({2, 1}), 300);
    // The gateway names itself by its new address from there, first of all
    // in a ServiceChange on ROOT that keeps its lines and their events.
    const std::string port = std::to_string(mgPort);
    const std::string moved =
        mgc->waitLine({"connect\t", "[" + otherIp + "]:" + port, otherIp + ":" + port}, zntest::kStartMs);
    ASSERT_FALSE(moved.empty()) << mgc->transcript();
    const std::string connection = moved.substr(moved.rfind('\t') + 1);
    const std::string first = mgc->waitLine("request\t" + connection + "\t");
    EXPECT_NE(first.find("ServiceChange = root"), std::string::npos) << mgc->transcript();
    EXPECT_NE(first.find("900"), std::string::npos) << first;
    ASSERT_TRUE(waitWord(6, {}, 1));
    EXPECT_EQ(devsim("hook 0 off").rfind("ok", 0), 0u);
    EXPECT_FALSE(mgc->waitLine({"request\t" + connection + "\t", "Notify = aaln/0", "al/of"}).empty())
        << mgc->transcript();
    EXPECT_TRUE(mgc->lines("moved\t").empty()) << "a message from the new address named the old one";
}

// A WAN address or a controller address that is no address is refused: the
// gateway stays bound where it was, with its own mId, and keeps its
// controller. (The refused WAN address is logged before the new log level is
// applied, so only the later refusals are looked for in the log.)
TEST_F(TavrinRequests, WanAddressAndControllerThatAreNoAddressesChangeNothing)
{
    startRegistered(14);
    const std::string log = dir + "/stderr.txt";
    const std::string backup = "<bak_mgc_ip>" + mgcIp + "</bak_mgc_ip>";
    writeConfig(config("gw}x", mgcIp, 1, 1, backup));
    call(9, words({2, 1}), 300);
    EXPECT_TRUE(waitFileHas(log, "the mId is not a name or address; the gateway keeps its own")) << readFile(log);
    writeConfig(config(gatewayIp, "a}b", 1, 1, backup));
    call(9, words({1, 0}), 300);
    EXPECT_TRUE(waitFileHas(log, "the controller address is not an address; the controller list is kept"))
        << readFile(log);

    controllerSends("m1", "Context = - { Modify = aaln/0 { Events = 1 { al/of } } }");
    EXPECT_EQ(devsim("hook 0 off").rfind("ok", 0), 0u);
    EXPECT_FALSE(mgc->waitLine({"request\t", "Notify = aaln/0", "al/of"}).empty()) << mgc->transcript();
    EXPECT_EQ(mgc->transcript().find("moved\t"), std::string::npos) << mgc->transcript();
}

TEST_F(TavrinRequests, LinesThroughTheDeviceSimulator)
{
    startRegistered(5);
    controllerSends("m1", "Context = - { Modify = aaln/0 { Events = 1 { al/of } } }");
    EXPECT_EQ(devsim("hook 0 off").rfind("ok", 0), 0u);
    EXPECT_FALSE(mgc->waitLine({"request\t", "Notify = aaln/0", "al/of"}).empty()) << mgc->transcript();

    controllerSends("m2", "Context = - { Modify = aaln/0 { Events = 2 { dd/ce { DigitMap = dm1 } }, "
                          "DigitMap = dm1 { (xxx) } } }");
    EXPECT_EQ(devsim("digits 0 123").rfind("ok", 0), 0u);
    EXPECT_FALSE(mgc->waitLine({"request\t", "Notify = aaln/0", "dd/ce", "ds", "123"}).empty())
        << mgc->transcript();

    EXPECT_EQ(devsim("hook 0 on").rfind("ok", 0), 0u);
    devsim("clear");
    controllerSends("m3", "Context = - { Modify = aaln/1 { Signals { al/ri } } }");
    std::string calls;
    for (int i = 0; i < 100 && calls.find("operation=5") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        calls = devsim("slic-calls");
    }
    EXPECT_NE(calls.find("operation=5"), std::string::npos) << calls;

    // CHOOSE picks the ephemeral terminations in order from RTP/101.
    const std::string reply1 = [&] {
        mgc->command("send\ta1\tlast\tContext = $ { Add = $ }");
        return mgc->waitLine("reply\ta1\t");
    }();
    EXPECT_NE(reply1.find("rtp/101"), std::string::npos) << reply1;
    const std::string reply2 = [&] {
        mgc->command("send\ta2\tlast\tContext = $ { Add = $ }");
        return mgc->waitLine("reply\ta2\t");
    }();
    EXPECT_NE(reply2.find("rtp/102"), std::string::npos) << reply2;
}

// While line 0 shows caller ID, the gateway's timers and both lines'
// commands go on: the commands are answered and line 1's busy tone times out
// and says so, all before the display is complete. Line 0's ring signal puts
// its first timer period in at once, on the timer thread and under line 0's
// lock; it holds the line's ring beside the display, so the ringer rings
// from the ring signal's start through the display's pauses and on after it.
TEST_F(TavrinRequests, TimersAndCommandsGoOnWhileALineShowsCallerId)
{
    startRegistered(11);
    EXPECT_EQ(devsim("clear").rfind("ok", 0), 0u);
    controllerSends("t1", "Context = - { Modify = aaln/1 { Events = 7 { g/sc }, Signals { cg/bt { Duration = 10, "
                          "NotifyCompletion = { TimeOut } } } } }");
    mgc->command("send\tc1\tlast\tContext = - { Modify = aaln/0 { Events = 8 { g/sc }, Signals { al/ri, andisp/dwa { "
                 "c=5551234, NotifyCompletion = { TimeOut } } } } }");
    mgc->command("send\tc2\tlast\tContext = - { AuditValue = aaln/1 { Audit { } } }");
    mgc->command("send\tc3\tlast\tContext = - { AuditValue = aaln/0 { Audit { } } }");

    const std::vector<std::string> complete = {"request\t", "Notify = aaln/0", "g/sc", "sigid=andisp/dwa"};
    const std::vector<std::string> awaited[] = {{"reply\tc1\t"},
                                                {"reply\tc2\t"},
                                                {"reply\tc3\t"},
                                                {"request\t", "Notify = aaln/1", "g/sc", "sigid=cg/bt"}};
    for (const std::vector<std::string>& parts : awaited) {
        const std::vector<std::string> seen = mgc->waitLines(parts, 1);
        ASSERT_EQ(seen.size(), 1u) << parts.front() << parts.back() << "\n" << mgc->transcript();
        EXPECT_EQ(seen.front().find("Error"), std::string::npos) << seen.front();
        EXPECT_TRUE(mgc->waitLines(complete, 1, 0).empty()) << seen.front() << " waited for the display's end";
    }
    // The display itself went on to its end, its record sent, and the line
    // rings on: the ringer went on once and never off.
    EXPECT_EQ(mgc->waitLines(complete, 1).size(), 1u) << mgc->transcript();
    EXPECT_NE(devsim("mmp-commands").find("code=9 line=0 "), std::string::npos);
    const std::string calls = devsim("slic-calls");
    EXPECT_NE(calls.find("nr=6 line=0 operation=5"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("nr=6 line=0 operation=6"), std::string::npos) << calls;
}

} // namespace
