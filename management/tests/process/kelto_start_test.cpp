// kelto as a process: a start whose runtime folder is unusable says why on
// stderr and ends with a failure status.

#include <sys/stat.h>
#include <sys/wait.h>

#include <string>

#include <gtest/gtest.h>

#include "testing/spawned_process.h"

namespace {

class KeltoStart : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(scratch.path().empty()); }

    // Runs kelto with its runtime folder at runDir; its output in name.
    bool start(zntest::SpawnedProcess& kelto, const std::string& runDir, const std::string& name)
    {
        return kelto.start({KELTO_PROGRAM}, {{"MIPC_RUNTIME_DIR", runDir}, {"PLATFORM_STATE_DIR", scratch.path()}},
                           scratch.file(name));
    }

    std::string output(const std::string& name) { return zntest::readWholeFile(scratch.file(name)); }

    zntest::ScratchDir scratch;
};

TEST_F(KeltoStart, RuntimeFolderOthersCanEnterIsNamedAndFails)
{
    const std::string runDir = scratch.file("run");
    ASSERT_EQ(mkdir(runDir.c_str(), 0755), 0);
    ASSERT_EQ(chmod(runDir.c_str(), 0755), 0);
    zntest::SpawnedProcess kelto;
    ASSERT_TRUE(start(kelto, runDir, "out.txt"));
    const int status = kelto.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    const std::string text = output("out.txt");
    EXPECT_NE(text.find("kelto: unable to initialize mipc: runtime folder " + runDir + " unusable"), std::string::npos)
        << text;
}

}  // namespace
