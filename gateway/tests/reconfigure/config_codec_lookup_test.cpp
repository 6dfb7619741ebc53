/*
 * Checks that codec lookups from another thread never miss while the same three-codec file is
 * applied again and again. The file is read once and applied once before the worker starts, so the
 * table is already full when lookups begin. Then three hundred reconfigurations run while the
 * worker looks up each codec by name and payload number, counting lookups and misses.
 */
#include <atomic>
#include <string>
#include <thread>

#include "gateway/config/velcor_config_active.h"
#include "gateway/config/velcor_config_file.h"
#include "gateway/log/velcor_log.h"
#include "gateway/tests/velcor_xml_fixture.h"
#include "media/voice/velcor_media_codec.h"

namespace {

// The same configuration applied again and again (a RECONFIG each time)
// while a command worker looks up every codec it configures: the table in
// force is never empty, nor half built, between two of them.
TEST(ConfigReconfigure, CodecsStayFoundWhileTheSameConfigurationIsAppliedAgain)
{
    const int32_t savedLevel = velcor_log_get_level();
    // Cut to 1 from the 5000 restored at the end, so rereads in this test do not sit in long
    // pauses.
    velcor_config_set_retry_pause_max(1);
    TempDir dir;
    const std::string path =
        dir.file("velcor.xml", "<config><logging><log_level>0</log_level></logging><media><codecs>"
                               "<codec><name>PCMU</name><payload_type>0</payload_type><status>1</status></codec>"
                               "<codec><name>G729</name><payload_type>18</payload_type><status>1</status></codec>"
                               "<codec><name>PCMA</name><payload_type>8</payload_type><status>1</status></codec>"
                               "</codecs></media></config>");
    ASSERT_EQ(tavgw_config_init(path.c_str()), 0);
    tavgw_config_do_reconfigure();

    struct Wanted {
        const char* name;
        uint32_t pt;
    };
    static constexpr Wanted wanted[] = {{"PCMU", 0}, {"G729", 18}, {"PCMA", 8}};
    std::atomic<bool> stop{false};
    std::atomic<int> missing{0};
    std::atomic<int> lookups{0};
    std::thread worker([&] {
        while (!stop.load()) {
            for (const Wanted& w : wanted) {
                const velcor_media_text_view name = velcor_media_str_view(w.name);
                const auto* codec = velcor_media_codec_find_format(&name, w.pt);
                // A lookup also counts as missing when the entry found carries another payload
                // number, so an entry met half built fails as well.
                if (codec == nullptr || velcor_media_codec_get_pt(codec) != w.pt)
                    ++missing;
                ++lookups;
            }
        }
    });
    for (int round = 0; round < 300; ++round)
        tavgw_config_do_reconfigure();
    // A zero miss count means little if the worker barely ran, so stopping waits until it has made
    // at least 1000 lookups in all.
    while (lookups.load() < 1000)
        std::this_thread::yield();
    stop = true;
    worker.join();
    EXPECT_EQ(missing.load(), 0) << "of " << lookups.load() << " lookups";

    // The codec table, retry pause and log level are put back so that later tests in the same
    // process start from them.
    velcor_media_codec_shutdown();
    velcor_config_set_retry_pause_max(5000);
    velcor_log_set_level(savedLevel);
}

}  // namespace
