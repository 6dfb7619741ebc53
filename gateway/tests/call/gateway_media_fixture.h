#ifndef ZN_GATEWAY_TESTS_CALL_GATEWAY_MEDIA_FIXTURE_H
#define ZN_GATEWAY_TESTS_CALL_GATEWAY_MEDIA_FIXTURE_H

#include "unitstate/tavgw_line.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/tests/config_in_force.h"
#include "media/tests/device_fixture.h"
#include "media/tests/sdp_list.h"
#include "media/tests/slic_helpers.h"
#include "media/tests/voice_config.h"
#include "media/voice/velcor_media_codec.h"
#include "media/voice/velcor_media_core.h"
#include "media/voice/velcor_media_port.h"

#include <cstring>
#include <vector>

// The device libraries on the simulator under the gateway's real active
// configuration record, the per-line records cleared, nothing recorded.
class GatewayMediaTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        config_ = configInForce();
        voiceDefaults(config_);
        voiceSetStr(&config_->host_media_addr, "192.0.2.1");
        tavgw_line_reset_all();
        ASSERT_EQ(mmp_init_library(), 0);
        libslic_params params = slicParams();
        uint32_t failed = 0;
        ASSERT_EQ(libslic_init(&params, &failed), 0);
        // No line sits in a bridge until a test says so.
        reply(3, 12, {static_cast<uint32_t>(-1)});
        pfSimMmpClearCommands();
        pfSimSlicClearCalls();
    }
    void TearDown() override
    {
        velcor_media_port_shutdown();
        velcor_media_codec_shutdown();
        tavgw_line_reset_all();
        // The record in force, which a test may have replaced.
        std::memset(configInForce(), 0, sizeof *configInForce());
        DeviceTest::TearDown();
    }

    static std::vector<PfSimMmpCommand> commands(uint32_t code)
    {
        std::vector<PfSimMmpCommand> out;
        for (const PfSimMmpCommand& c : pfSimMmpCommands()) {
            if (c.code == code)
                out.push_back(c);
        }
        return out;
    }

    static void reply(uint32_t code, size_t offset, const std::vector<uint32_t>& words)
    {
        std::vector<uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        pfSimMmpSetReply(code, offset, bytes);
    }

    // The media processor's answers: the next bridge created, the next IP
    // line opened.
    static void nextBridge(int32_t bridge) { reply(7, 8, {static_cast<uint32_t>(bridge)}); }
    static void nextIpLine(int32_t line) { reply(19, 72, {static_cast<uint32_t>(line)}); }

    // Values of one field over the recorded commands of a code.
    static std::vector<uint32_t> values(uint32_t code, const char* field)
    {
        std::vector<uint32_t> out;
        for (const PfSimMmpCommand& c : commands(code))
            out.push_back(c.values.at(field));
        return out;
    }

    velcor_config* config_ = nullptr;
};

#endif
