#include "termmgr/tests/client_s1/events_testkit.h"

// A termination's streams are added one by one while digit collection that
// began on the first stream runs: every stream keeps reaching its own stored
// descriptor, and the collection's completion still names the first stream.
// Under AddressSanitizer a reference into the moved storage would fail here.

namespace {

int acceptMedia(ZnMdmTerm*, ZnMdmMediaStream*, ZnMdmMediaStreamInfo*, ZnMdmError*)
{
    return 1;
}

bool replied(const std::string& text)
{
    return std::regex_search(text, std::regex(R"((MF|Modify)\s*=\s*line/1\b)")) &&
           text.find("rror") == std::string::npos;
}

} // namespace

TEST_F(EventFlow, StreamsAddedOneByOneKeepTheirDescriptorsAndTheDialStream)
{
    znMdmTermClassRegisterCreateMediaCB(lineClass_, acceptMedia);
    znMdmTermClassRegisterModifyMediaCB(lineClass_, acceptMedia);
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Media { Stream = 1 { LocalControl { Mode = SendReceive } } }")));
    ASSERT_TRUE(replied(modify("line/1", "Events = 30 { dd/ce { DigitMap = { T:5, S:5, xxxx } } }")));
    ZnMdmMediaStream* first = nullptr;
    {
        ZnMutexLock lock(&line(0)->lock);
        first = znMegacoTermGetStream(line(0), 1);
    }
    ASSERT_NE(first, nullptr);
    znMdmTermProcessEvent(lines_[0], "dd", "d1", first, nullptr);

    constexpr uint32_t kStreams = 12;
    for (uint32_t id = 2; id <= kStreams; ++id) {
        ASSERT_TRUE(replied(modify("line/1", "Media { Stream = " + std::to_string(id) +
                                                 " { LocalControl { Mode = ReceiveOnly } } }")));
        ZnMutexLock lock(&line(0)->lock);
        ASSERT_EQ(line(0)->mediaStreams.size, id);
        for (uint32_t k = 1; k <= id; ++k) {
            const ZnMdmMediaStream* s = znMegacoTermGetStream(line(0), k);
            ASSERT_NE(s, nullptr) << "stream " << k << " after adding " << id;
            EXPECT_EQ(znMegacoStreamDescriptorGetId(s->descriptor), k);
            EXPECT_EQ(znMegacoStreamDescriptorGetMode(s->descriptor),
                      k == 1 ? ZN_MEGACOSTREAMMODE_SENDRECV : ZN_MEGACOSTREAMMODE_RECVONLY);
        }
    }

    // The inter-digit timer ends the collection: the completion names the
    // stream the digits came on.
    const std::string n = notify(zntest::kAnswerMs);
    EXPECT_NE(n.find("ds=\"1\""), std::string::npos) << n;
    EXPECT_TRUE(std::regex_search(n, std::regex(R"((ST|Stream)\s*=\s*1\b)"))) << n;
}
