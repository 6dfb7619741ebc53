#ifndef ZN_MEDIA_TESTS_VOICE_MEDIA_FIXTURE_H
#define ZN_MEDIA_TESTS_VOICE_MEDIA_FIXTURE_H

#include "device_fixture.h"
#include "media/tests/voice_app_stand_in.h"
#include "media/tests/voice_config.h"
#include "media/slic/slicdrv.h"
#include "media/voice/velcor_media.h"
#include "media/voice/velcor_media_codec.h"
#include "media/voice/velcor_media_port.h"
#include "media/voice/velcor_media_settings.h"
#include "slic_helpers.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Both device libraries started on the simulator, the tests' configuration
// active and nothing recorded yet.
class VoiceMediaTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        voiceDefaults(&config_);
        voiceApp() = VoiceAppState{};
        tavgw_line_reset_all();
        // The tests' record, which they own and write in place: held by
        // nobody.
        velcor_media_put_config(std::shared_ptr<const velcor_config>(std::shared_ptr<const velcor_config>(), &config_));
        ASSERT_EQ(mmp_init_library(), 0);
        libslic_params params = slicParams();
        uint32_t failed = 0;
        ASSERT_EQ(libslic_init(&params, &failed), 0);
        // The last test's shutdown left displays halted.
        velcor_media_callerid_init();
        clearRecords();
    }
    void TearDown() override
    {
        // A caller-ID display still under way reaches no device of the next test.
        velcor_media_callerid_shutdown();
        velcor_media_port_shutdown();
        velcor_media_codec_shutdown();
        velcor_media_put_config(std::make_shared<const velcor_config>());
        voiceApp() = VoiceAppState{};
        tavgw_line_reset_all();
        DeviceTest::TearDown();
    }

    static void clearRecords()
    {
        pfSimMmpClearCommands();
        pfSimSlicClearCalls();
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

    static std::vector<uint32_t> codes()
    {
        std::vector<uint32_t> out;
        for (const PfSimMmpCommand& c : pfSimMmpCommands())
            out.push_back(c.code);
        return out;
    }

    static void reply(uint32_t code, size_t offset, const std::vector<uint32_t>& words)
    {
        std::vector<uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        pfSimMmpSetReply(code, offset, bytes);
    }

    // The line chip requests of one number, as "nr field=value ..." texts.
    static std::vector<std::string> slicOf(unsigned nr)
    {
        std::vector<std::string> out;
        const std::string prefix = std::to_string(nr) + " ";
        for (const std::string& text : slicRequests()) {
            if (text.rfind(prefix, 0) == 0)
                out.push_back(text);
        }
        return out;
    }

    // Waits out the whole length of a caller-ID display under way, with a
    // margin, or until wrong() tells that it did what it must not: a step
    // that acts on nothing cannot be awaited, and by then none is left.
    template <typename Wrong>
    static void waitOutDisplay(Wrong wrong)
    {
        const auto over = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(VELCOR_MEDIA_CALLERID_SEQUENCE_MS + 1000);
        while (!wrong() && std::chrono::steady_clock::now() < over)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // The ring-on requests of the line chip for line.
    static size_t ringsOn(int line)
    {
        const std::string on = "6 line=" + std::to_string(line) + " operation=" + std::to_string(SI_CHANNEL_OP_RING_ON);
        size_t count = 0;
        for (const std::string& text : slicRequests())
            count += text == on ? 1 : 0;
        return count;
    }

    velcor_config config_;
};

#endif
