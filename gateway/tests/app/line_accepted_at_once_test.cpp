// The controller's acceptance of line 1 is handled while the phone manager's
// registration of the line, which sent its ServiceChange, has not yet
// returned: the stack's registration of the termination runs the gateway's
// reply up-call before it gives the termination back. What the acceptance
// recorded (on hook or off hook, as the phone is) is what request 5 reads
// once the registration is done. The line comes to register at the start,
// or again when the gateway is registered again after the controller
// refused it (the line's endpoint then registers anew over its old one).

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "gateway/app/tavgw_gateway.h"
#include "gateway/app/tavrin_mipc.h"
#include "gateway/endpoint/znmmpclient.h"
#include "gateway/phone/znphonemgr.h"
#include "gateway/tests/app/app_fixtures.h"
#include "gateway/tests/line/line_fixture.h"
#include "gateway/tests/phone/phone_stack.h"
#include "mdm/znmdmtermmgr.h"
#include "platform/devices/pfdevsim.h"

namespace {

enum class Path { Start, AgainAfterARefusal };

struct Case {
    const char* name;
    Path path;
    bool lifted;        // the phone, before the registration
    uint32_t potsState; // what request 5 reads once registered
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class LineAcceptedAtOnce : public NamedLineTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        NamedLineTest::SetUp();
        config_->slic.number_of_lines = 2;
        // Line 1 alone is in use: the start sends it without line 0's pause.
        config_->accounts[0].active = 0;
        g_tavgw_line_reg[1].registered = 0;
        if (GetParam().lifted) {
            g_OnHookTime[1] = tavgw_mg_now_ms() - 5000; // past the flash window
            slic(1, LIBSLIC_EVENT_OFF_HOOK);
            ASSERT_EQ(nextText(), "1:of");
        }
        znMdmTermMgrConstructTables(&termMgr_, &znDefaultAlloc);
        stack_ = std::make_unique<PhoneStack>(&termMgr_);
        stack_->onRegister = [this](const std::string& term) { answer(term); };
        ASSERT_EQ(znPhoneMgrConstruct(&phone_, &termMgr_, nullptr), &phone_);
        constructed_ = true;
    }

    void TearDown() override
    {
        if (constructed_) {
            znPhoneMgrDestruct(&phone_);
        }
        stack_.reset();
        znMdmTermMgrDestructTables(&termMgr_);
        g_PhoneRegisterFlag = 0;
        NamedLineTest::TearDown();
    }

    // The controller's answer to the line's ServiceChange, through the
    // gateway's reply up-call: refused while refusals_ lasts, then accepted.
    void answer(const std::string& term)
    {
        ZnMegacoTermRegResult result{};
        std::snprintf(result.name, sizeof result.name, "%s", term.c_str());
        result.result = refusals_ > 0 ? 0 : 1;
        if (refusals_ > 0) {
            --refusals_;
        }
        MegacoGatewayDealPhyTermReg(&result);
    }

    // Waits until the phone manager has registered line 1 `count` times and
    // returned from the last: a key heard once the registration was seen is
    // handed over only after the register command's handling (one thread,
    // messages in order).
    bool registrations(size_t count)
    {
        auto registers = [&] {
            size_t n = 0;
            for (const PhoneStack::Record& r : stack_->records()) {
                n += r.what == "register" && r.term == "aaln/1" ? 1 : 0;
            }
            return n;
        };
        for (int i = 0; i < 2000 && registers() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (registers() < count) {
            return false;
        }
        const size_t before = stack_->records().size();
        mgcMmpClientSendHeardEvent(1, "fl", tavgw_mg_line_call(1));
        return stack_->wait(before + 1).size() >= before + 1;
    }

    ZnMdmTermMgr termMgr_{};
    std::unique_ptr<PhoneStack> stack_;
    ZnPhoneMgr phone_{};
    bool constructed_ = false;
    int refusals_ = 0;
};

TEST_P(LineAcceptedAtOnce, KeepsWhatTheAcceptanceRecorded)
{
    const Case& c = GetParam();
    if (c.path == Path::Start) {
        g_PhoneRegisterFlag = 1;
        MegacoGatewayStartPhoneRegister();
        ASSERT_TRUE(registrations(1));
    } else {
        refusals_ = 1;
        mgcMmpClientSendEvent(1, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
        ASSERT_TRUE(registrations(1));
        EXPECT_EQ(MEGACO_getH248PhyLinePotsState_F(1), static_cast<int>(MEGACO_PORT_REG_REFUSED))
            << "request 5 once refused";
        // The gateway is registered again: the line the controller never
        // took is sent again.
        MegacoGatewayStartPhoneRegister();
        ASSERT_TRUE(registrations(2));
    }
    EXPECT_EQ(g_tavgw_line_reg[1].registered, 1u);
    EXPECT_EQ(MEGACO_getH248PhyLinePotsState_F(1), static_cast<int>(c.potsState)) << "request 5";
    EXPECT_EQ(pfSimMmpState().lines.count(1), c.lifted ? 1u : 0u) << "line 1 open in the media processor";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LineAcceptedAtOnce,
    ::testing::Values(Case{"StartOnHook", Path::Start, false, MEGACO_PORT_ONHOOK},
                      Case{"StartLifted", Path::Start, true, MEGACO_PORT_OFFHOOK},
                      Case{"AgainAfterARefusalOnHook", Path::AgainAfterARefusal, false, MEGACO_PORT_ONHOOK},
                      Case{"AgainAfterARefusalLifted", Path::AgainAfterARefusal, true, MEGACO_PORT_OFFHOOK}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
