#ifndef ZN_MEDIA_TESTS_DEVICE_FIXTURE_H
#define ZN_MEDIA_TESTS_DEVICE_FIXTURE_H

#include "media/mmp/mmp_cmd.h"
#include "media/slic/libslic.h"
#include "platform/devices/pfdevsim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Every test runs against the simulated devices, on device paths and a
// board folder of its own; the libraries are stopped afterwards.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A death test's child is a fresh copy of this program that runs
        // SetUp but never TearDown: its folder goes inside its parent's,
        // which the parent's TearDown removes.
        const char* parent = std::getenv("ZN_DEVICE_TEST_DIR");
        const bool deathTestChild = parent != nullptr && !GTEST_FLAG_GET(internal_run_death_test).empty();
        const std::filesystem::path base = deathTestChild ? parent : std::filesystem::temp_directory_path();
        dir_ = base / ("zn-devices-" + std::to_string(getpid()));
        setenv("ZN_DEVICE_TEST_DIR", dir_.c_str(), 1);
        std::filesystem::create_directories(dir_ / "board");
        setenv("PLATFORM_SLIC_DEVICE", (dir_ / "slicdrv").c_str(), 1);
        setenv("PLATFORM_MMP_DEVICE", (dir_ / "mmpdev").c_str(), 1);
        setenv("PLATFORM_MMP_EVENT_DEVICE", (dir_ / "mmpevent").c_str(), 1);
        setenv("PLATFORM_MEM_DEVICE", (dir_ / "mem").c_str(), 1);
        setenv("PLATFORM_BOARD_DIR", (dir_ / "board").c_str(), 1);
        pfDevSimInstall();
    }

    void TearDown() override
    {
        libslic_shutdown();
        mmp_end();
        pfDevSimUninstall();
        std::filesystem::remove_all(dir_);
        unsetenv("ZN_DEVICE_TEST_DIR");
    }

    void touchMarker(const std::string& name, const std::string& content = "")
    {
        FILE* f = std::fopen((dir_ / "board" / name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(content.c_str(), f);
        std::fclose(f);
    }

    std::filesystem::path dir_;
};

#endif
