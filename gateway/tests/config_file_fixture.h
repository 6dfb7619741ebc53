#ifndef ZN_GATEWAY_TESTS_CONFIG_FILE_FIXTURE_H
#define ZN_GATEWAY_TESTS_CONFIG_FILE_FIXTURE_H

#include <cstring>
#include <string>

#include "gateway/config/velcor_config_file.h"
#include "gateway/tests/applog_fixture.h"
#include "gateway/tests/velcor_xml_fixture.h"

// Configuration files in a temporary folder, read with the shortest retry
// pause, with both log roads captured.
class ConfigFileTest : public AppLogCapture {
protected:
    void SetUp() override
    {
        AppLogCapture::SetUp();
        velcor_config_set_retry_pause_max(1);
        velcor_log_set_level(6);
        std::memset(&config, 0, sizeof config);
    }
    void TearDown() override
    {
        velcor_config_set_retry_pause_max(5000);
        AppLogCapture::TearDown();
    }

    // Writes the sections inside a root element and reads the file.
    void read(const std::string& body)
    {
        std::string path = dir.file("velcor.xml", "<config>" + body + "</config>");
        ASSERT_EQ(velcor_config_init_configuration(path.c_str(), &config), 0);
    }

    TempDir dir;
    velcor_config config;
};

#endif
