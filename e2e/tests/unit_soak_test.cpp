// A thousand calls set up and torn down by the controller: each call's
// media is wired in the media processor while it lasts, the gateway ends
// them holding what it held after the first fifty, and the media processor
// has everything the calls opened closed again.

#include <chrono>

#include "e2e/tests/unit_fixture.h"

namespace {

class UnitSoak : public UnitE2e {};

// The calls of one reply: each context that added a line, with the RTP
// termination the gateway chose there.
struct Call {
    std::string context;
    std::string line;
    std::string rtp;
};

std::vector<Call> callsOf(const std::string& reply)
{
    std::vector<Call> calls;
    static const std::regex call(R"(Context = ([0-9]+) \{\\n\\t\\tAdd = (aaln/[01]),\\n\\t\\tAdd = ([a-z0-9/]+) \{)");
    for (std::sregex_iterator it(reply.begin(), reply.end(), call), end; it != end; ++it) {
        calls.push_back({(*it)[1].str(), (*it)[2].str(), (*it)[3].str()});
    }
    return calls;
}

// A thousand calls, two at a time (one on each line): each transaction tears
// down the two calls of the one before and sets up the next two, so the
// controller waits once per pair. The gateway keeps each reply for 30 s to
// answer a repeated request, so what it holds is compared from the point
// where that store is as full as it gets: after at least 50 calls and 35 s.
TEST_F(UnitSoak, ThousandCallsLeaveNothingBehind)
{
    ASSERT_NO_FATAL_FAILURE(start(1));
    ASSERT_FALSE(HasFatalFailure());
    const std::string media =
        "Media { Stream = 1 { LocalControl { Mode = SendReceive }, "
        "Local { \\nv=0\\nc=IN IP4 $\\nm=audio $ RTP/AVP 0\\n}, "
        "Remote { \\nv=0\\nc=IN IP4 127.0.0.3\\nm=audio 7000 RTP/AVP 0\\n} } }";
    const auto begun = std::chrono::steady_clock::now();
    Footprint early;
    int earlyPair = 0;
    int calls = 0;
    std::vector<Call> open;
    for (int pair = 1; earlyPair == 0 || pair <= earlyPair + 476; ++pair) {
        const bool last = earlyPair != 0 && pair == earlyPair + 476;
        std::string actions;
        for (const Call& c : open) {
            actions += "Context = " + c.context + " { Subtract = " + c.line + ", Subtract = " + c.rtp + " }, ";
        }
        if (!last) {
            actions += "Context = $ { Add = aaln/0, Add = $ { " + media + " } }, "
                       "Context = $ { Add = aaln/1, Add = $ { " + media + " } }";
        } else {
            actions.resize(actions.size() - 2);
        }
        const std::string reply = send(actions);
        ASSERT_NE(reply.find("Reply = "), std::string::npos) << "pair " << pair << ": " << reply;
        ASSERT_EQ(reply.find("Error"), std::string::npos) << "pair " << pair << ": " << reply;
        for (const Call& c : open) {
            ASSERT_NE(reply.find("Subtract = " + c.rtp), std::string::npos) << "pair " << pair << ": " << reply;
        }
        open = callsOf(reply);
        ASSERT_EQ(open.size(), last ? 0u : 2u) << "pair " << pair << ": " << reply;
        calls += static_cast<int>(open.size());
        // Both calls of the pair have their own bridge and IP line, and the
        // calls before them left nothing and named nothing that was gone.
        const DevsimState media = devsimState();
        if (!last) {
            ASSERT_TRUE(media.callWired(0, "127.0.0.3:7000")) << "pair " << pair;
            ASSERT_TRUE(media.callWired(1, "127.0.0.3:7000")) << "pair " << pair;
            ASSERT_EQ(media.bridges.size(), 2u) << "pair " << pair << ": " << media.text;
            ASSERT_EQ(media.ipLines().size(), 2u) << "pair " << pair << ": " << media.text;
            ASSERT_TRUE(media.refused.empty()) << "pair " << pair << ": " << media.text;
        } else {
            EXPECT_TRUE(media.idle());
        }
        if (pair % 25 == 0 || last) {
            // The simulator's command record is emptied as it goes (and at
            // the end, where the footprint is taken), so it does not grow
            // inside the gateway's memory.
            devsim("clear");
        }
        if (earlyPair == 0 && pair >= 25 && std::chrono::steady_clock::now() - begun > std::chrono::seconds(35)) {
            earlyPair = pair;
            early = footprint();
        }
    }
    EXPECT_GE(calls - 2 * earlyPair, 950);
    const Footprint late = footprint();
    EXPECT_EQ(late.fds, early.fds);
    EXPECT_EQ(late.threads, early.threads);
    // Allocator pages come and go a little, and the reply store follows the
    // pace of the run; a leak of a kilobyte and a half a call goes past this.
    EXPECT_LE(late.rssKb, early.rssKb + 1536) << "early: " << early.rssKb << " kB, at the end: " << late.rssKb << " kB";
}

} // namespace
