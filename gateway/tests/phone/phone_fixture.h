#ifndef ZN_GATEWAY_TESTS_PHONE_PHONE_FIXTURE_H
#define ZN_GATEWAY_TESTS_PHONE_PHONE_FIXTURE_H

#include <sched.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "unitstate/tavgw_line.h"
#include "gateway/call/velcor_call.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/tests/config_in_force.h"
#include "gateway/config/velcor_config_ops.h"
#include "gateway/line/tavgw_mg_line.h"
#include "core/zncore.h"
#include "gateway/phone/znphonemgr.h"
#include "gateway/tests/phone/phone_stack.h"
#include "media/tests/device_fixture.h"
#include "media/tests/slic_helpers.h"
#include "media/voice/velcor_media.h"
#include "media/voice/velcor_media_codec.h"
#include "media/voice/velcor_media_port.h"

// Each test process takes a System V IPC namespace of its own where it may
// (root), so its line event queue meets no other test's.
inline const bool g_phoneIpcNamespace = unshare(CLONE_NEWIPC) == 0;

// The phone manager over a media device manager whose stack side records
// what the class hands it, with both device libraries on the simulator and
// lines "aaln/0" and "aaln/1" configured.
class PhoneMgrTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        velcor_config* config = configInForce();
        std::memset(config, 0, sizeof *config);
        velcor_config_set_defaults(config);
        config->slic.number_of_lines = 2;
        config->accounts[0].active = 1;
        config->accounts[1].active = 1;
        velcor_config_set_str(&config->accounts[0].user_tid_name, "%s", "aaln/0");
        velcor_config_set_str(&config->accounts[1].user_tid_name, "%s", "aaln/1");
        tavgw_line_reset_all();
        tavgw_call_init();
        ASSERT_NE(znCoreInit(), 0);
        coreStarted = true;
        tavgw_mg_line_timers_construct();
        ASSERT_EQ(mmp_init_library(), 0);
        libslic_params params = slicParams();
        uint32_t failed = 0;
        ASSERT_EQ(libslic_init(&params, &failed), 0);
        // The last test's shutdown left displays halted.
        velcor_media_callerid_init();
        ZnMmpClientMsg stale{};
        while (znMmpClientQueueReceive(&stale, 0) == ZN_MMP_CLIENT_RECV_OK) {
        }
        znMdmTermMgrConstructTables(&termMgr, &znDefaultAlloc);
        stack = std::make_unique<PhoneStack>(&termMgr);
        ASSERT_EQ(znPhoneMgrConstruct(&phone, &termMgr, nullptr), &phone);
        constructed = true;
        clearDevices();
    }

    void TearDown() override
    {
        // A caller-ID display still under way reaches no device of the next test.
        velcor_media_callerid_shutdown();
        if (constructed) {
            znPhoneMgrDestruct(&phone);
        }
        stack.reset();
        znMdmTermMgrDestructTables(&termMgr);
        if (coreStarted) {
            tavgw_mg_line_timers_stop();
            znCoreEnd();
        }
        tavgw_call_hangup_all();
        velcor_media_port_shutdown();
        velcor_media_codec_shutdown();
        tavgw_line_reset_all();
        DeviceTest::TearDown();
    }

    static void clearDevices()
    {
        pfSimMmpClearCommands();
        pfSimSlicClearCalls();
    }

    // The line chip's requests for one line, as slicRequests() writes them.
    static std::vector<std::string> lineRequests(int line)
    {
        const std::string field = " line=" + std::to_string(line);
        std::vector<std::string> out;
        for (const std::string& text : slicRequests()) {
            if (text.find(field) != std::string::npos) {
                out.push_back(text);
            }
        }
        return out;
    }

    static std::vector<PfSimMmpCommand> commands(uint32_t code)
    {
        std::vector<PfSimMmpCommand> out;
        for (const PfSimMmpCommand& c : pfSimMmpCommands()) {
            if (c.code == code) {
                out.push_back(c);
            }
        }
        return out;
    }

    // Registers the line through the queue and waits until the phone
    // manager is done with it: a flash sent after the register is reported
    // only once the register was handled (one thread, messages in order).
    // Leaves two records: the registration and that al/fl event.
    ZnMdmTerm* registerLine(int line)
    {
        size_t before = stack->records().size();
        mgcMmpClientSendEvent(line, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
        mgcMmpClientSendHeardEvent(line, "fl", tavgw_mg_line_call(line));
        stack->wait(before + 2);
        return stack->find(line == 0 ? "aaln/0" : "aaln/1");
    }

    ZnMdmTermMgr termMgr{};
    std::unique_ptr<PhoneStack> stack;
    ZnPhoneMgr phone{};
    bool constructed = false;
    bool coreStarted = false;
};

// A parameter list built from {package, name, value} triples (package ""
// for plain names), destructed with the holder.
class Parameters {
public:
    Parameters(std::initializer_list<std::array<const char*, 3>> entries)
    {
        znMegacoParameterListConstruct(&list);
        for (const auto& [package, name, value] : entries) {
            ZnMegacoPackageItem item;
            znMegacoPackageItemConstruct(&item, package, name);
            ZnMegacoParameterValue v;
            znMegacoParameterValueConstruct(&v, value);
            znMegacoParameterListSet(&list, &item, &v);
            znMegacoParameterValueDestruct(&v);
            znMegacoPackageItemDestruct(&item);
        }
    }
    ~Parameters() { znMegacoParameterListDestruct(&list); }
    Parameters(const Parameters&) = delete;
    Parameters& operator=(const Parameters&) = delete;

    ZnMegacoParameterList list;
};

#endif
