// tavrin against h248-mgc through a relay that loses and repeats chosen
// datagrams: every Notify still reaches the controller, and the gateway
// never gives its controller up for a datagram lost.

#include <map>
#include <regex>
#include <set>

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

// The ids of the requests ("T" and the id) and replies ("R" and the id) a
// message carries.
std::set<std::string> transactionsOf(const std::string& text)
{
    static const std::regex any(R"((Transaction|Reply)\s*=\s*(\d+))");
    std::set<std::string> ids;
    for (std::sregex_iterator it(text.begin(), text.end(), any), end; it != end; ++it) {
        ids.insert(((*it)[1] == "Reply" ? "R" : "T") + (*it)[2].str());
    }
    return ids;
}

// What the relay loses: the first copy of every other Notify, the first copy
// of the controller's reply to every fourth Notify (so the gateway sends the
// Notify again and gets the reply again), and the first copy of the
// gateway's reply to the third command; every other command of the
// controller comes twice. The third comes once: a second copy that reached
// the gateway while it still handled the first would be answered with a
// Pending, after which the controller only waits and never sends the
// command again, so the lost reply could never come back.
class LossPlan {
public:
    Fate operator()(bool toController, const std::string& text)
    {
        const std::set<std::string> ids = transactionsOf(text);
        Fate fate = Fate::pass;
        if (toController) {
            const uint32_t id = firstId(text, "Transaction");
            if (holds(text, "Notify") && id != 0 && notifies_.count(id) == 0) {
                notifies_[id] = static_cast<int>(notifies_.size()) + 1;
                fate = notifies_[id] % 2 == 1 ? Fate::drop : Fate::pass;
            }
            if (commandReply_ != 0 && ids.count("R" + std::to_string(commandReply_)) != 0) {
                commandReply_ = 0;
                fate = Fate::drop;
            }
            return fate;
        }
        for (const auto& [id, place] : notifies_) {
            if (place % 4 == 2 && ids.count("R" + std::to_string(id)) != 0 && lostReplies_.insert(id).second) {
                return Fate::drop;
            }
        }
        if (holds(text, "Modify")) {
            const uint32_t id = firstId(text, "Transaction");
            if (id != 0 && commands_.insert(id).second && commands_.size() == 3) {
                commandReply_ = id;
                lostReplyCommand_ = id;
            }
            return id != 0 && id == lostReplyCommand_ ? Fate::pass : Fate::twice;
        }
        return fate;
    }

private:
    // Notify transaction id to its place in order.
    std::map<uint32_t, int> notifies_;
    std::set<uint32_t> commands_;
    std::set<uint32_t> lostReplies_;
    // The command whose reply is still to be lost once.
    uint32_t commandReply_ = 0;
    // The command whose reply is lost, never doubled.
    uint32_t lostReplyCommand_ = 0;
};

// Every transaction of a lost message came again in a later message the
// same way; the transactions still missing.
std::set<std::string> neverResent(const std::vector<LossyRelay::Record>& records)
{
    std::set<std::string> missing;
    for (size_t r = 0; r < records.size(); ++r) {
        if (records[r].fate != Fate::drop) {
            continue;
        }
        for (const std::string& id : transactionsOf(records[r].text)) {
            bool again = false;
            for (size_t later = r + 1; later < records.size() && !again; ++later) {
                again = records[later].toController == records[r].toController && records[later].fate != Fate::drop &&
                        transactionsOf(records[later].text).count(id) != 0;
            }
            if (!again) {
                missing.insert((records[r].toController ? "to the controller " : "to the gateway ") + id);
            }
        }
    }
    return missing;
}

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

    // Which copies leave together and whether a reply or a resend comes
    // first depend on timing, and so does how often each planned loss
    // strikes. What holds whatever the timing: each kind of loss happened,
    // and every transaction of a lost message was sent again and got
    // through (the Notifies and their replies, the reply to the command).
    // The last reply may still be on its way when its request is reported.
    struct Losses {
        size_t notifies = 0;
        size_t repliesToTheGateway = 0;
        size_t repliesToTheController = 0;
        size_t doubled = 0;
        std::set<std::string> missing;
        bool complete() const
        {
            return notifies > 0 && repliesToTheGateway > 0 && repliesToTheController > 0 && doubled > 0 &&
                   missing.empty();
        }
    };
    auto lossesSoFar = [&] {
        Losses l;
        const std::vector<LossyRelay::Record> records = relay.records();
        for (const LossyRelay::Record& r : records) {
            l.doubled += r.fate == Fate::twice ? 1 : 0;
            if (r.fate != Fate::drop) {
                continue;
            }
            if (!r.toController) {
                ++l.repliesToTheGateway;
                continue;
            }
            l.notifies += holds(r.text, "Notify") ? 1 : 0;
            l.repliesToTheController += firstId(r.text, "Reply") != 0 ? 1 : 0;
        }
        l.missing = neverResent(records);
        return l;
    };
    Losses losses = lossesSoFar();
    for (int waited = 0; waited < 30000 && !losses.complete(); waited += 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        losses = lossesSoFar();
    }
    EXPECT_TRUE(losses.missing.empty()) << *losses.missing.begin();
    EXPECT_GE(losses.notifies, 1u);
    EXPECT_GE(losses.repliesToTheGateway, 1u);
    EXPECT_GE(losses.repliesToTheController, 1u);
    EXPECT_GE(losses.doubled, 1u);
    // One registration, no failover.
    EXPECT_EQ(mgc->lines("request\t", "ServiceChange = root").size(), 1u) << mgc->transcript();
    EXPECT_TRUE(mgc->lines("request\t", "Disconnected").empty()) << mgc->transcript();
}

} // namespace
