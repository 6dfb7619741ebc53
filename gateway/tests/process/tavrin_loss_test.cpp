// tavrin against h248-mgc through a relay that loses and repeats chosen
// datagrams: every Notify still reaches the controller, and the gateway
// never gives its controller up for a datagram lost.

#include <map>
#include <regex>

#include "gateway/tests/process/lossy_relay.h"
#include "gateway/tests/process/tavrin_process.h"

namespace {

using Fate = LossyRelay::Fate;

// The first transaction id of a kind ("Transaction" or "Reply") in a
// message, 0 when there is none. The gateway writes "Transaction=1{", the
// controller "Transaction = 1 {".
uint32_t firstId(const std::string& text, const char* kind)
{
    const std::regex id(std::string(kind) + R"(\s*=\s*(\d+))");
    std::smatch m;
    return std::regex_search(text, m, id) ? static_cast<uint32_t>(std::stoul(m[1])) : 0;
}

// Whether the message holds a command of that name.
bool holds(const std::string& text, const char* command)
{
    return std::regex_search(text, std::regex(std::string(command) + R"(\s*=)"));
}

// What the relay loses: the first copy of every other Notify, the first copy
// of the controller's reply to every fourth Notify (so the gateway sends the
// Notify again and gets the kept reply), and the first copy of the gateway's
// reply to the third command; every command of the controller comes twice.
class LossPlan {
public:
    Fate operator()(bool toController, const std::string& text)
    {
        if (toController) {
            const uint32_t id = firstId(text, "Transaction");
            if (holds(text, "Notify") && id != 0) {
                if (notifies_.count(id) == 0) {
                    notifies_[id] = static_cast<int>(notifies_.size()) + 1;
                    return notifies_[id] % 2 == 1 ? Fate::drop : Fate::pass;
                }
            }
            const uint32_t reply = firstId(text, "Reply");
            if (reply != 0 && commands_.count(reply) != 0 && commands_[reply] == 3 && !commandReplyLost_) {
                commandReplyLost_ = true;
                return Fate::drop;
            }
            return Fate::pass;
        }
        if (holds(text, "Modify")) {
            const uint32_t id = firstId(text, "Transaction");
            if (id != 0 && commands_.count(id) == 0) {
                commands_[id] = static_cast<int>(commands_.size()) + 1;
            }
            return Fate::twice;
        }
        const uint32_t reply = firstId(text, "Reply");
        if (reply != 0 && notifies_.count(reply) != 0 && notifies_[reply] % 4 == 2 && lostReplies_.count(reply) == 0) {
            lostReplies_[reply] = true;
            return Fate::drop;
        }
        return Fate::pass;
    }

private:
    // Transaction id to its place in order.
    std::map<uint32_t, int> notifies_;
    std::map<uint32_t, int> commands_;
    std::map<uint32_t, bool> lostReplies_;
    bool commandReplyLost_ = false;
};

class TavrinLoss : public TavrinProcess {};

TEST_F(TavrinLoss, LostDatagramsAreSentAgainAndTheControllerIsKept)
{
    setUpAddresses(10);
    // The gateway's controller is the relay, on otherIp.
    LossyRelay relay(otherIp, mgcIp, LossPlan());
    ASSERT_TRUE(relay.ready()) << "port 2944 of " << otherIp << " is taken";
    writeConfig(config(gatewayIp, otherIp));
    ASSERT_TRUE(startMgc()) << "h248-mgc does not start here";
    pid = spawn();
    ASSERT_GT(pid, 0);
    waitRegistered(*mgc);

    const std::vector<std::string> notify = {"request\t", "Notify = aaln/0"};
    controllerSends("of", "Context = - { Modify = aaln/0 { Events = 1 { al/of } } }");
    EXPECT_EQ(devsim("hook 0 off").rfind("ok", 0), 0u);
    ASSERT_EQ(mgc->waitLines(notify, 1, 30000).size(), 1u) << mgc->transcript();
    constexpr size_t kDigits = 9;
    for (size_t i = 1; i <= kDigits; ++i) {
        const std::string digit = std::to_string(i);
        controllerSends("d" + digit, "Context = - { Modify = aaln/0 { Events = " + std::to_string(10 + i) +
                                         " { dd/ce { DigitMap = dm1 } }, DigitMap = dm1 { (x) } } }");
        EXPECT_EQ(devsim("digits 0 " + digit).rfind("ok", 0), 0u);
        ASSERT_EQ(mgc->waitLines(notify, i + 1, 30000).size(), i + 1) << mgc->transcript();
    }

    // Each Notify whose first copy was lost went out again, the same
    // transaction.
    size_t lostNotifies = 0;
    const std::vector<LossyRelay::Record> records = relay.records();
    for (size_t r = 0; r < records.size(); ++r) {
        if (!records[r].toController || records[r].fate != Fate::drop || !holds(records[r].text, "Notify")) {
            continue;
        }
        ++lostNotifies;
        const uint32_t id = firstId(records[r].text, "Transaction");
        bool resent = false;
        for (size_t later = r + 1; later < records.size() && !resent; ++later) {
            resent = records[later].toController && records[later].fate == Fate::pass &&
                     holds(records[later].text, "Notify") && firstId(records[later].text, "Transaction") == id;
        }
        EXPECT_TRUE(resent) << records[r].text;
    }
    EXPECT_EQ(lostNotifies, (kDigits + 2) / 2);
    // The three Notifies whose replies were lost were sent again and
    // answered from the kept reply.
    EXPECT_GE(mgc->waitCount("retransmit\t", 3, 30000, "Notify = aaln/0"), 3u) << mgc->transcript();
    // One registration, no failover.
    EXPECT_EQ(mgc->lines("request\t", "ServiceChange = root").size(), 1u) << mgc->transcript();
    EXPECT_TRUE(mgc->lines("request\t", "Disconnected").empty()) << mgc->transcript();
}

} // namespace
