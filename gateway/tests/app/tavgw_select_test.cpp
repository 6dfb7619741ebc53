#include <algorithm>
#include <cstring>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/app/tavgw_gateway.h"
#include "gateway/call/velcor_call.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/tests/config_in_force.h"
#include "media/voice/velcor_media_addr.h"
#include "gateway/config/velcor_config_ops.h"
#include "core/kernel/znlog.h"
#include "gateway/log/velcor_log.h"
#include "gateway/rtp/znrtplink.h"
#include "gateway/tests/call/gateway_media_fixture.h"

namespace {

// The termination manager's side as the choice of an ephemeral termination
// meets it: every registered name, in order, and which are still live.
struct EphStack {
    struct Term {
        ZnMdmTerm mdm{};
        std::string name;
        bool live = true;
    };
    static std::list<Term>& terms()
    {
        static std::list<Term> t;
        return t;
    }
    static ZnMdmTermType ephType(ZnMdmTerm*) { return ZN_MDM_TERM_TYPE_EPHEMERAL; }
    static ZnMdmTermType physType(ZnMdmTerm*) { return ZN_MDM_TERM_TYPE_PHYSICAL; }
    static ZnMdmTerm* registerEph(ZnMegacoTermMgr*, ZnMdmTermClass* termClass, const char* name,
                                  ZnMdmTermInitialState*)
    {
        terms().push_back({});
        Term& t = terms().back();
        t.name = name;
        znMdmTermBind(&t.mdm, termClass, &ephOps, nullptr);
        return &t.mdm;
    }
    static ZnMdmTerm* findById(ZnMegacoTermMgr*, const char* id)
    {
        for (Term& t : terms()) {
            if (t.live && t.name == id) {
                return &t.mdm;
            }
        }
        return nullptr;
    }
    static inline const ZnMdmTermStackOps ephOps = {nullptr, nullptr, ephType, nullptr, nullptr};
    static inline const ZnMdmTermStackOps physOps = {nullptr, nullptr, physType, nullptr, nullptr};
    static inline const ZnMdmTermMgrStackOps ops = {nullptr, registerEph, nullptr, nullptr, nullptr, findById,
                                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
};

// The gateway's side with the default configuration on the simulated
// devices: the RTP class, the call records, the counter at its start.
class TavgwSelect : public GatewayMediaTest {
protected:
    void SetUp() override
    {
        GatewayMediaTest::SetUp();
        velcor_config* config = configInForce();
        *config = velcor_config{};
        velcor_config_set_defaults(config);
        velcor_media_set_local_addresses(config);
        ASSERT_EQ(tavgw_call_init(), 0);
        EphStack::terms().clear();
        znMdmTermMgrConstructTables(&gw.termMgr, &znDefaultAlloc);
        znMdmTermMgrSetStackOps(&gw.termMgr, &EphStack::ops, reinterpret_cast<ZnMegacoTermMgr*>(&gw));
        znMdmTermMgrSetUserData(&gw.termMgr, &gw);
        gw.rtpClass = znMdmTermMgrCreateTermClass(&gw.termMgr);
        znRtpLinkRegisterClass(gw.rtpClass);
        g_tavgw_eph_counter = 1;
        znMdmTermBind(&choose, nullptr, &EphStack::ephOps, nullptr);
    }
    void TearDown() override
    {
        for (EphStack::Term& t : EphStack::terms()) {
            if (t.live) {
                release(&t.mdm);
            }
        }
        tavgw_call_hangup_all();
        tavgw_call_shutdown();
        znMdmTermMgrDestructTables(&gw.termMgr);
        GatewayMediaTest::TearDown();
    }

    ZnMdmTerm* select() { return MegacoGatewaySelectTermination(&gw.termMgr, &choose); }

    static std::string nameOf(ZnMdmTerm* term)
    {
        for (EphStack::Term& t : EphStack::terms()) {
            if (&t.mdm == term) {
                return t.name;
            }
        }
        return "";
    }

    // As a Subtract does: the stream's release hangs the call up, then the
    // termination goes.
    void release(ZnMdmTerm* term)
    {
        ZnMdmError error;
        znMdmErrorConstruct(&error);
        EXPECT_EQ(znRtpLinkDestroyMedia(term, nullptr, &error), 1);
        MegacoGatewayDeleteEphTerm(&gw.termMgr, term, nullptr);
        for (EphStack::Term& t : EphStack::terms()) {
            t.live = t.live && &t.mdm != term;
        }
    }

    tavgw_gateway gw{};
    ZnMdmTerm choose{};
};

// The chosen names run from RTP/101 to RTP/107, then RTP/100, then RTP/101
// again; a physical termination is never chosen.
TEST_F(TavgwSelect, ChosenEphemeralNamesWrap)
{
    ZnMdmTerm physical{};
    znMdmTermBind(&physical, nullptr, &EphStack::physOps, nullptr);
    EXPECT_EQ(MegacoGatewaySelectTermination(&gw.termMgr, &physical), nullptr);

    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i) {
        ZnMdmTerm* chosen = select();
        ASSERT_NE(chosen, nullptr);
        names.push_back(nameOf(chosen));
        release(chosen);
    }
    const std::vector<std::string> expected = {"RTP/101", "RTP/102", "RTP/103", "RTP/104", "RTP/105",
                                               "RTP/106", "RTP/107", "RTP/100", "RTP/101"};
    EXPECT_EQ(names, expected);
}

// A name (and its local port) stays with its termination while it lives;
// with every call record taken nothing more is chosen, and nothing is made.
TEST_F(TavgwSelect, LiveNamesAndPortsAreSkippedAndTheFifthCallIsRefused)
{
    ZnMdmTerm* first = select();
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 7; ++i) {
        ZnMdmTerm* passing = select();
        ASSERT_NE(passing, nullptr);
        release(passing);
    }
    std::vector<ZnMdmTerm*> live{first};
    for (int i = 0; i < 3; ++i) {
        live.push_back(select());
        ASSERT_NE(live.back(), nullptr);
    }
    std::vector<std::string> names;
    std::vector<uint16_t> ports;
    for (ZnMdmTerm* term : live) {
        names.push_back(nameOf(term));
        ASSERT_NE(znRtpLinkOfTerm(term), nullptr);
        ports.push_back(znRtpLinkOfTerm(term)->localPort);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"RTP/101", "RTP/102", "RTP/103", "RTP/104"}));
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ(std::adjacent_find(ports.begin(), ports.end()), ports.end()) << "a port twice";

    const size_t registered = EphStack::terms().size();
    EXPECT_EQ(select(), nullptr);
    EXPECT_EQ(EphStack::terms().size(), registered);
    EXPECT_EQ(velcor_call_manager.count, 4u);

    release(live[1]);
    ZnMdmTerm* again = select();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(nameOf(again), "RTP/105");
}

// A call keeps the local port it was made with when the port base moves: a
// termination chosen afterwards whose index now gives that port takes
// another.
TEST_F(TavgwSelect, APortACallListensOnIsSkippedAfterThePortBaseMoved)
{
    ZnMdmTerm* first = select();
    ASSERT_NE(first, nullptr);
    const uint16_t taken = znRtpLinkOfTerm(first)->localPort;
    // Two lower: the next index gives the first call's port.
    velcor_config_change([](velcor_config& next) { next.rtp_port -= 2; },
                         [](const velcor_config_ref& next) { velcor_media_set_local_addresses(next.get()); });
    ASSERT_EQ(velcor_media_get_local_rtpport(2), taken);
    ZnMdmTerm* second = select();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(znRtpLinkOfTerm(second)->localPort, taken) << nameOf(second);
}

// Whether an IP line on port a meets one on port b: each listens on its
// port and on the port above it for RTCP.
bool pairsMeet(uint32_t a, uint32_t b)
{
    return a == b || (a + 1) % 65536 == b || (b + 1) % 65536 == a;
}

// The ports a chosen termination's link and call record listen on.
std::vector<uint32_t> portsOf(ZnMdmTerm* term, const std::string& name)
{
    const velcor_call* call = velcor_call_find_by_name(name.c_str());
    return {znRtpLinkOfTerm(term)->localPort, call != nullptr ? call->local.port : 0u};
}

void expectNoPortMeets(const std::vector<uint32_t>& live, const std::vector<uint32_t>& chosen)
{
    for (uint32_t a : live) {
        for (uint32_t b : chosen)
            EXPECT_FALSE(pairsMeet(a, b)) << "a live call's port " << a << " and the new call's " << b;
    }
}

void movePortBase(int32_t step)
{
    velcor_config_change([step](velcor_config& next) { next.rtp_port += step; },
                         [](const velcor_config_ref& next) { velcor_media_set_local_addresses(next.get()); });
}

// A port base moved between the check of a termination's port and the
// making of its call (here as the choice logs the call it makes, on its own
// thread): the call and its link listen where the check found them free,
// not on a live call's port.
void moveAtCreate(const ZnLogRecord* record, void* step)
{
    auto* pending = static_cast<int32_t*>(step);
    if (*pending != 0 && std::strstr(record->text, "velcor_call_create_call") != nullptr)
        movePortBase(std::exchange(*pending, 0));
}

TEST_F(TavgwSelect, APortBaseMovedBetweenTheCheckAndTheCallGivesNoLivePort)
{
    ZnMdmTerm* first = select();
    ASSERT_NE(first, nullptr);
    ZnLog own;
    ZnLog* log = znLogDefault();
    if (log == nullptr) {
        log = znLogConstruct(&own);
        znLogSetDefault(log);
    }
    const uint32_t savedMask = znLogSetMask(log, 0xFFFFFFFFu);
    const int32_t savedLevel = velcor_log_get_level();
    velcor_log_set_level(6);
    // Two lower: the index checked next then gives the first call's port.
    int32_t step = -2;
    ZnLogListener listener;
    znLogListenerConstruct(&listener, 0xFFFFFFFFu, moveAtCreate, &step);
    znLogAddListener(log, &listener);
    ZnMdmTerm* second = select();
    znLogRemoveListener(log, &listener);
    velcor_log_set_level(savedLevel);
    znLogSetMask(log, savedMask);
    if (log == &own) {
        znLogSetDefault(nullptr);
        znLogDestruct(&own);
    }
    ASSERT_EQ(step, 0) << "the choice made no call";
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(velcor_media_get_local_rtpport(2), znRtpLinkOfTerm(first)->localPort);
    expectNoPortMeets(portsOf(first, nameOf(first)), portsOf(second, nameOf(second)));
}

// After the port base moves by an odd step with a call up, a new call takes
// neither the live call's RTP port nor its RTCP port, by either of its own.
TEST_F(TavgwSelect, APortBaseMovedByAnOddStepGivesNoPortOfALiveCallsPair)
{
    const struct {
        int32_t step;
        const char* meets;
    } cases[] = {{-1, "the new RTP port on the live RTCP port"}, {-3, "the new RTCP port on the live RTP port"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meets);
        velcor_config_change([](velcor_config& next) { next.rtp_port = 4000; },
                             [](const velcor_config_ref& next) { velcor_media_set_local_addresses(next.get()); });
        g_tavgw_eph_counter = 1;
        ZnMdmTerm* first = select();
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(znRtpLinkOfTerm(first)->localPort, 4002);
        movePortBase(c.step);
        ASSERT_TRUE(pairsMeet(velcor_media_get_local_rtpport(2), 4002));
        ZnMdmTerm* second = select();
        ASSERT_NE(second, nullptr);
        expectNoPortMeets(portsOf(first, nameOf(first)), portsOf(second, nameOf(second)));
        release(second);
        release(first);
    }
}

// A port base of 0 gives its first index port 0, which no call is answered
// or opened on: that index is skipped, every other one chosen in turn, and
// with one index only nothing is chosen and nothing made.
TEST_F(TavgwSelect, APortBaseOfZeroGivesNoCallPortZero)
{
    velcor_config_change([](velcor_config& next) { next.rtp_port = 0; },
                         [](const velcor_config_ref& next) { velcor_media_set_local_addresses(next.get()); });
    ASSERT_EQ(velcor_media_get_local_rtpport(0), 0u);
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i) {
        ZnMdmTerm* chosen = select();
        ASSERT_NE(chosen, nullptr);
        const std::string name = nameOf(chosen);
        names.push_back(name);
        for (uint32_t port : portsOf(chosen, name))
            EXPECT_NE(port, 0u) << name;
        release(chosen);
    }
    const std::vector<std::string> expected = {"RTP/101", "RTP/102", "RTP/103", "RTP/104", "RTP/105",
                                               "RTP/106", "RTP/107", "RTP/101", "RTP/102"};
    EXPECT_EQ(names, expected);

    velcor_config_change([](velcor_config& next) { next.rtp_count = 1; },
                         [](const velcor_config_ref& next) { velcor_media_set_local_addresses(next.get()); });
    const size_t registered = EphStack::terms().size();
    EXPECT_EQ(select(), nullptr);
    EXPECT_EQ(EphStack::terms().size(), registered);
    EXPECT_EQ(velcor_call_manager.count, 0u);
}

// A termination deleted before its stream was released (an Add refused
// for its media) gives its call record and bridge back with it.
TEST_F(TavgwSelect, ATerminationDeletedWithoutItsReleaseGivesItsCallBack)
{
    ZnMdmTerm* refused = select();
    ASSERT_NE(refused, nullptr);
    const std::string name = nameOf(refused);
    ASSERT_NE(velcor_call_find_by_name(name.c_str()), nullptr);
    pfSimMmpClearCommands();
    MegacoGatewayDeleteEphTerm(&gw.termMgr, refused, nullptr);
    for (EphStack::Term& t : EphStack::terms()) {
        t.live = t.live && &t.mdm != refused;
    }
    EXPECT_EQ(velcor_call_find_by_name(name.c_str()), nullptr);
    EXPECT_EQ(velcor_call_manager.count, 0u);
    EXPECT_EQ(commands(4).size(), 1u); // its bridge destroyed
}

} // namespace
