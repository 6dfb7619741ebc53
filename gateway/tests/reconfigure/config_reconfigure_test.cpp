/*
 * Checks that one reconfiguration after init makes a new record active and hands its host address
 * and log level to the log and the media layer.
 */
#include <string>

#include "gateway/config/velcor_config_active.h"
#include "gateway/config/velcor_config_file.h"
#include "gateway/log/velcor_log.h"
#include "gateway/tests/velcor_xml_fixture.h"
#include "media/voice/velcor_media_addr.h"

namespace {

// A full reconfiguration switches records and hands the new one to the log
// and the media layer.
TEST(ConfigReconfigure, AppliesLogLevelAndMediaAddresses)
{
    int32_t savedLevel = velcor_log_get_level();
    velcor_config_set_retry_pause_max(1);
    TempDir dir;
    std::string path = dir.file("velcor.xml", "<config><host_addr>127.0.0.2</host_addr><logging><log_level>2</log_level>"
                                              "</logging></config>");
    ASSERT_EQ(tavgw_config_init(path.c_str()), 0);
    const velcor_config_ref first = velcor_config_get_active();
    std::remove(path.c_str());
    dir.file("velcor.xml", "<config><host_addr>127.0.0.3</host_addr><logging><log_level>5</log_level></logging></config>");
    // Level 1 is set by hand so that reading 5 afterwards can only come from the reread file.
    velcor_log_set_level(1);
    tavgw_config_do_reconfigure();
    EXPECT_NE(velcor_config_get_active(), first);
    EXPECT_STREQ(velcor_config_get_active()->host_media_addr.ptr, "127.0.0.3");
    EXPECT_EQ(velcor_log_get_level(), 5);
    EXPECT_STREQ(velcor_media_get_host_addr(), "127.0.0.3");
    velcor_config_set_retry_pause_max(5000);
    velcor_log_set_level(savedLevel);
}

}  // namespace
