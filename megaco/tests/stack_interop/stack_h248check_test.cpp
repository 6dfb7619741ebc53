#include <filesystem>
#include <fstream>
#include <string>

#include "megaco/tests/stack/stack_testkit.h"
#include "testing/external_tools.h"

namespace fs = std::filesystem;

namespace {

const fs::path kChecker = fs::path(ZN_SHARED_DIR) / "tools" / "h248-check";

class StackInterop : public StackFixture {};

// The gateway's own messages, as they leave the socket, in both forms: a
// bundle of requests with an acknowledgement, a reply and an error message.
TEST_F(StackInterop, IndependentDecoderAcceptsTheGatewaysMessages)
{
    if (!fs::exists(kChecker)) {
        GTEST_SKIP() << "h248-check not found at " << kChecker;
    }
    if (!haveProgram("escript")) {
        GTEST_SKIP() << "escript (erlang-base) is not installed";
    }
    startGateway("127.0.0.31", [](ZnMegacoStack* s) { s->bundlingDelayMs = 1000; });
    const fs::path dir = fs::temp_directory_path() / ("stack_h248check_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string files;
    int index = 0;
    auto keep = [&](const std::string& text) {
        ASSERT_FALSE(text.empty());
        const fs::path file = dir / ("message" + std::to_string(index++) + ".txt");
        std::ofstream(file, std::ios::binary) << text;
        files += " " + file.string();
    };
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    const std::string mid = "MEGACO/1 " + controller.mid() + "\n";
    for (uint32_t compact : {1u, 0u}) {
        znMegacoStackSetCompactEncoding(&stack_, compact);
        znMegacoEntityResetSendBuffer(&remote);
        Probe& probe = newProbe();
        ZnMegacoTransaction t;
        ASSERT_NE(znMegacoTransactionConstructFromText(
                      &t,
                      "Transaction = 1 { Context = - { ServiceChange = ROOT { Services { Method = Restart, "
                      "Reason = \"901 Cold Boot\" } } } }",
                      nullptr),
                  nullptr);
        ZnMegacoTcb* a = znMegacoEntitySendRequest(&remote, &t, onRequestStatus, &probe);
        ASSERT_NE(a, nullptr);
        const std::string first = controller.receive();
        controller.sendTo(ip_, mid + "Reply = " + std::to_string(a->transactionId) +
                                   " { Context = - { ServiceChange = ROOT } }");
        ASSERT_TRUE(probe.waitFor(ZNTRANSACTIONSTATUS_RCV_REPLY));
        ASSERT_NE(znMegacoEntitySendRequest(&remote, &t, onRequestStatus, &probe), nullptr);
        ASSERT_NE(znMegacoEntitySendRequest(&remote, &t, onRequestStatus, &probe), nullptr);
        znMegacoTransactionDestruct(&t);
        keep(first);
        keep(controller.receive());
        controller.sendTo(ip_, mid + "Transaction = 7 { bad");
        keep(controller.receive());
    }
    int status = 0;
    const std::string report = runCommand(kChecker.string() + files + " 2>&1", &status);
    fs::remove_all(dir);
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report.find("invalid"), std::string::npos) << report;
    size_t ok = 0;
    for (size_t at = report.find("ok "); at != std::string::npos; at = report.find("ok ", at + 1)) {
        ++ok;
    }
    EXPECT_EQ(ok, 6u) << report;
}

} // namespace
