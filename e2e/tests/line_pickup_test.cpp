// The subscriber hangs up and picks up again after the flash window, before
// the on-hook timer has confirmed the hang-up. The operator has shortened the
// window while the gateway runs (a reconfiguration): the timer keeps the
// interval the gateway started with (12 s), so a pick-up between the two (5 s
// after the hang-up) is no flash and comes while the hang-up still awaits its
// confirmation, however late a loaded machine handles either hook change: the
// gateway times them as it handles them, and only a stall of over 4 s on one
// side or 7 s on the other would move the pick-up out. The controller hears
// the hang-up and then the pick-up, and once the hook rests, the line reads
// off hook and is open.

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/tests/unit_fixture.h"

namespace {

constexpr int kOffHook = 2;

class LinePickUpE2e : public UnitE2e {
protected:
    // The hook events the controller heard on line 0 under a RequestID, in
    // the order the gateway sent them (its transaction ids), each transaction
    // once. The controller may log the transactions of one message in another
    // order.
    std::vector<std::string> heard(int id)
    {
        std::map<long, std::string> byTransaction;
        for (const std::string& line : mgc->lines("request\t", "ObservedEvents = " + std::to_string(id) + " {")) {
            std::smatch m;
            if (line.find("Notify = aaln/0") == std::string::npos ||
                !std::regex_search(line, m, std::regex("^request\t[^\t]*\t([0-9]+)\t"))) {
                continue;
            }
            for (const char* event : {"al/of", "al/on", "al/fl"}) {
                if (line.find(event) != std::string::npos) {
                    byTransaction[std::stol(m[1])] = event;
                }
            }
        }
        std::vector<std::string> out;
        for (const auto& [transaction, event] : byTransaction) {
            out.push_back(event);
        }
        return out;
    }
};

TEST_F(LinePickUpE2e, APickUpAfterAShortenedFlashWindowFollowsTheHangUp)
{
    const std::string started = "<fhook_max_time>12000</fhook_max_time>";
    ASSERT_NO_FATAL_FAILURE(start(7, "<voip_advanced>" + started + "</voip_advanced>\n"));
    ASSERT_FALSE(HasFatalFailure());
    // The window shortened to 900 ms; a request after the indication is
    // answered once it was applied.
    const std::string file = dir + "/velcor.xml";
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    std::string config = text.str();
    config.replace(config.find(started), started.size(), "<fhook_max_time>900</fhook_max_time>");
    std::ofstream(file, std::ios::trunc) << config;
    ASSERT_EQ(request(9, {1, 0}, true), 0);
    ASSERT_NE(request(5, {0}), -1);

    const std::string reply = send(
        "Context = - { Modify = aaln/0 { Events = 1001 { al/on { strict = exact }, al/of { strict = exact }, al/fl } } }");
    ASSERT_EQ(reply.rfind("reply\t", 0), 0u) << reply;
    ASSERT_EQ(reply.find("rror"), std::string::npos) << reply;
    EXPECT_EQ(devsim("hook 0 off").rfind("ok", 0), 0u);
    ASSERT_EQ(mgc->waitLines({"request\t", "Notify = aaln/0", "ObservedEvents = 1001 {", "al/of"}, 1).size(), 1u)
        << mgc->transcript();
    EXPECT_EQ(devsim("hook 0 on").rfind("ok", 0), 0u);
    const auto hungUp = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));
    EXPECT_EQ(devsim("hook 0 off").rfind("ok", 0), 0u);
    EXPECT_EQ(mgc->waitLines({"request\t", "Notify = aaln/0", "ObservedEvents = 1001 {", "al/of"}, 2).size(), 2u)
        << mgc->transcript();
    // The hook at rest past the timer the gateway started with.
    std::this_thread::sleep_until(hungUp + std::chrono::milliseconds(13000));
    EXPECT_EQ(heard(1001), (std::vector<std::string>{"al/of", "al/on", "al/of"})) << mgc->transcript();
    EXPECT_EQ(request(5, {0}), kOffHook) << "mipc request 5";
    const DevsimState state = devsimState();
    ASSERT_EQ(state.lines.count(0), 1u) << "line 0 closed in the media processor:\n" << state.text;
    EXPECT_EQ(state.lines.at(0).kind, "phone") << state.text;
}

} // namespace
