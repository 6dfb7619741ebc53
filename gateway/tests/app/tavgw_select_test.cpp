#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/app/tavgw_gateway.h"
#include "gateway/call/velcor_call.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/config/velcor_config_ops.h"

namespace {

// The termination manager's side as the choice of an ephemeral termination
// meets it: every registered name, in order.
struct EphStack {
    struct Term {
        ZnMdmTerm mdm{};
        std::string name;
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
    static inline const ZnMdmTermStackOps ephOps = {nullptr, nullptr, ephType, nullptr};
    static inline const ZnMdmTermStackOps physOps = {nullptr, nullptr, physType, nullptr};
    static inline const ZnMdmTermMgrStackOps ops = {nullptr, registerEph, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
};

// With the default configuration the chosen names run from RTP/101 to
// RTP/107, then RTP/100, then RTP/101 again; a physical termination is
// never chosen.
TEST(TavgwGateway, ChosenEphemeralNamesWrap)
{
    velcor_config* config = velcor_config_get_active_record();
    *config = velcor_config{};
    velcor_config_set_defaults(config);
    ASSERT_EQ(tavgw_call_init(), 0);
    tavgw_gateway gw{};
    znMdmTermMgrConstructTables(&gw.termMgr, &znDefaultAlloc);
    znMdmTermMgrSetStackOps(&gw.termMgr, &EphStack::ops, reinterpret_cast<ZnMegacoTermMgr*>(&gw));
    znMdmTermMgrSetUserData(&gw.termMgr, &gw);
    gw.rtpClass = znMdmTermMgrCreateTermClass(&gw.termMgr);
    g_tavgw_eph_counter = 1;

    ZnMdmTerm physical{};
    znMdmTermBind(&physical, nullptr, &EphStack::physOps, nullptr);
    EXPECT_EQ(MegacoGatewaySelectTermination(&gw.termMgr, &physical), nullptr);

    ZnMdmTerm choose{};
    znMdmTermBind(&choose, nullptr, &EphStack::ephOps, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i) {
        ZnMdmTerm* chosen = MegacoGatewaySelectTermination(&gw.termMgr, &choose);
        ASSERT_NE(chosen, nullptr);
        names.push_back(EphStack::terms().back().name);
        MegacoGatewayDeleteEphTerm(&gw.termMgr, chosen, nullptr);
    }
    const std::vector<std::string> expected = {"RTP/101", "RTP/102", "RTP/103", "RTP/104", "RTP/105",
                                               "RTP/106", "RTP/107", "RTP/100", "RTP/101"};
    EXPECT_EQ(names, expected);
    tavgw_call_hangup_all();
    tavgw_call_shutdown();
    znMdmTermMgrDestructTables(&gw.termMgr);
}

} // namespace
