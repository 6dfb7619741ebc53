#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "gateway/app/tavrin_mipc.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/config/velcor_config_file.h"
#include "gateway/config/velcor_config_ops.h"
#include "gateway/line/tavgw_mg_mmp.h"
#include "gateway/log/velcor_log.h"
#include "gateway/tests/config_in_force.h"
#include "gateway/tests/rtp/rtp_fixture.h"
#include "gateway/tests/velcor_xml_fixture.h"
#include "platform/pfbytes.h"
#include "testing/spawned_process.h"

// Calls up while the configuration changes under them: what a call agreed
// stays its own, and every answer names where its IP line listens.

namespace {

using Texts = std::vector<std::string>;

const Texts kOffer{"v=0\r\nc=IN IP4 10.0.0.9\r\nm=audio 0 RTP/AVP 0 8\r\n"};
const Texts kRemote{"v=0\r\nc=IN IP4 192.0.2.7\r\nm=audio 5004 RTP/AVP 0 8\r\n"};

std::string codecsFirst(const char* first, uint32_t firstPt, const char* second, uint32_t secondPt,
                        uint32_t secondPtime = 20)
{
    auto codec = [](const char* name, uint32_t pt, uint32_t ptime) {
        return std::string("<codec><name>") + name + "</name><payload_type>" + std::to_string(pt) +
               "</payload_type><ptime>" + std::to_string(ptime) + "</ptime><status>1</status></codec>";
    };
    return "<media><codecs>" + codec(first, firstPt, 20) + codec(second, secondPt, secondPtime) + "</codecs></media>";
}

// The address in the c= line of an SDP text; empty for none.
std::string connectionOf(const std::string& sdp)
{
    const std::string key = "c=IN IP4 ";
    const size_t at = sdp.find(key);
    if (at == std::string::npos)
        return "";
    return sdp.substr(at + key.size(), sdp.find("\r\n", at) - at - key.size());
}

class ConfigCalls : public RtpClassTest {
protected:
    void SetUp() override
    {
        RtpClassTest::SetUp();
        savedLevel_ = velcor_log_get_level();
        velcor_config_set_retry_pause_max(1);
    }
    void TearDown() override
    {
        velcor_config_set_retry_pause_max(5000);
        velcor_log_set_level(savedLevel_);
        RtpClassTest::TearDown();
    }

    // The configuration file with these codecs on 192.0.2.1, read and put
    // in force as a RECONFIG does.
    void reread(const std::string& codecs, const char* address = "192.0.2.1", int minDelay = 30)
    {
        const std::string jitter = "<jitterbuffer><mode>1</mode><min_delay_ms>" + std::to_string(minDelay) +
                                   "</min_delay_ms><max_delay_ms>120</max_delay_ms></jitterbuffer>";
        std::remove((dir_.path + "/velcor.xml").c_str());
        const std::string path = dir_.file("velcor.xml", std::string("<config><logging><log_level>0</log_level>"
                                                                     "</logging><host_media_addr>") +
                                                             address + "</host_media_addr><rtp_port>4000</rtp_port>" +
                                                             codecs + jitter + "</config>");
        if (!initialised_) {
            ASSERT_EQ(tavgw_config_init(path.c_str()), 0);
            initialised_ = true;
        }
        tavgw_config_do_reconfigure();
    }

    // rtp/1 in a call answered on PCMU, with PCMU first in the file.
    void callUpOnPcmu(ZnMegacoTerm** rtp)
    {
        reread(codecsFirst("PCMU", 0, "PCMA", 8));
        *rtp = addRtp("rtp/1", 1, 3);
        nextIpLine(4);
        ASSERT_EQ(media(*rtp, &kOffer, &kRemote), 1);
        ASSERT_NE(replyLocal().at(0).find("m=audio 4002 RTP/AVP 0\r\n"), std::string::npos) << replyLocal().at(0);
    }

    // A sendonly Modify opens the call's IP line anew, and the media
    // processor is told PCMU at payload 0 both ways.
    void expectReopenedOneWayOnPcmu(ZnMegacoTerm* rtp)
    {
        ASSERT_EQ(modify(rtp, ZN_MEGACOSTREAMMODE_SENDONLY, nullptr, nullptr), 1);
        ASSERT_EQ(commands(19).size(), 1u) << "the IP line is opened anew for the one-way mode";
        const auto codecs = commands(21);
        ASSERT_EQ(codecs.size(), 1u);
        const std::vector<uint8_t> record = codecs.at(0).blobs.at("record");
        EXPECT_EQ(pfLoadU32(record.data()), 2u) << "PCMU";
        EXPECT_EQ(record[4], 0);
        EXPECT_EQ(record[16], 0);
    }

    int modify(ZnMegacoTerm* rtp, ZnMegacoStreamMode mode, const Texts* local, const Texts* remote)
    {
        znMegacoCommandReplyDestruct(&reply_);
        znMegacoCommandReplyConstruct(&reply_, ZN_MEGACOCOMMANDTYPE_MODIFY, &id_);
        ZnMegacoStreamDescriptor requested;
        znMegacoStreamDescriptorConstruct(&requested, 1);
        if (mode != 0)
            znMegacoStreamDescriptorSetMode(&requested, mode);
        setBodies(&requested, local, remote);
        const int result = znMdmMediaStreamModify(&rtp->mdmTerm, &streams_.back()->stream, &requested, &reply_);
        znMegacoStreamDescriptorDestruct(&requested);
        return result;
    }

    // The local address of the IP line opened last.
    static std::string lastIpLineAddress()
    {
        const auto opened = commands(19);
        if (opened.empty())
            return "";
        const std::vector<uint8_t> record = opened.back().blobs.at("record");
        in_addr address{};
        std::memcpy(&address, record.data() + 4, 4);
        return inet_ntoa(address);
    }

    TempDir dir_;
    bool initialised_ = false;
    int32_t savedLevel_ = 0;
};

// A call up on PCMU keeps it when the operator puts PCMA first and the file
// is read twice, also when its IP line is opened anew for a one-way mode;
// so does its jitter buffer.
TEST_F(ConfigCalls, ACallUpKeepsItsCodecAcrossRereadsThatPutAnotherFirst)
{
    ZnMegacoTerm* rtp = nullptr;
    ASSERT_NO_FATAL_FAILURE(callUpOnPcmu(&rtp));

    reread(codecsFirst("PCMA", 8, "PCMU", 0), "192.0.2.1", 60);
    reread(codecsFirst("PCMA", 8, "PCMU", 0), "192.0.2.1", 60);
    pfSimMmpClearCommands();
    nextIpLine(5);
    ASSERT_NO_FATAL_FAILURE(expectReopenedOneWayOnPcmu(rtp));
    const auto jitter = commands(23);
    ASSERT_EQ(jitter.size(), 1u);
    EXPECT_EQ(pfLoadU32(jitter.at(0).blobs.at("record").data() + 4), 30u);
}

// A call up on PCMU keeps running it when a reread takes PCMU out of the
// table: its IP line opened anew for a one-way mode runs PCMU again.
TEST_F(ConfigCalls, ACallUpKeepsItsCodecWhenARereadTakesItOut)
{
    ZnMegacoTerm* rtp = nullptr;
    ASSERT_NO_FATAL_FAILURE(callUpOnPcmu(&rtp));

    reread(codecsFirst("PCMA", 8, "G729", 18));
    pfSimMmpClearCommands();
    nextIpLine(5);
    ASSERT_NO_FATAL_FAILURE(expectReopenedOneWayOnPcmu(rtp));
}

// A call's IP line opened anew after a reread changed the RTCP and RFC 2833
// modes runs those the call was made with.
TEST_F(ConfigCalls, AnIpLineOpenedAnewRunsItsCallsRtcpAndRfc2833Modes)
{
    ZnMegacoTerm* rtp = nullptr;
    ASSERT_NO_FATAL_FAILURE(callUpOnPcmu(&rtp));  // RTCP mode 1, RFC 2833 mode 0
    std::string changed = codecsFirst("PCMU", 0, "PCMA", 8);
    changed.insert(changed.rfind("</media>"), "<rtcp_mode>0</rtcp_mode>");
    reread(changed + "<voip_advanced><faxdtmf>2</faxdtmf></voip_advanced>");
    ASSERT_EQ(velcor_config_get_active()->faxdtmf, 2);
    ASSERT_EQ(velcor_config_get_active()->rtcp_mode, 0);
    pfSimMmpClearCommands();
    nextIpLine(5);
    ASSERT_NO_FATAL_FAILURE(expectReopenedOneWayOnPcmu(rtp));
    EXPECT_EQ(commands(32).at(0).values.at("setting"), 1u) << "RTCP";
    EXPECT_EQ(commands(25).at(0).values.at("mode"), 0u) << "RFC 2833";
}

// A call up on PCMU, whose own table has PCMA at 8 and 20 ms, switches to
// voice-band data on a modem tone, heard on the media processor's event
// thread, with its own PCMA, after a reread took PCMA out of the table in
// force or moved it to another number and packet time.
TEST_F(ConfigCalls, ACallUpSwitchedToVoiceBandDataRunsItsOwnPcma)
{
    ZnMegacoTerm* rtp = nullptr;
    ASSERT_NO_FATAL_FAILURE(callUpOnPcmu(&rtp));
    // Phone line 1 in the call, as its connect with the call's termination puts it.
    ASSERT_EQ(velcor_call_join_locall_call(velcor_call_find_by_name("rtp/1"), 1), 0);
    ASSERT_EQ(velcor_call_get_ip_line_from_line_id(1), 4);
    const struct {
        const char* what;
        std::string codecs;
    } rereads[] = {
        {"PCMA taken out", codecsFirst("PCMU", 0, "G729", 18)},
        {"PCMA moved to 96 at 30 ms", codecsFirst("PCMU", 0, "PCMA", 96, 30)},
    };
    for (const auto& r : rereads) {
        SCOPED_TRACE(r.what);
        reread(r.codecs);
        reply(36, 12, {MMP_LINE_MODE_VOIP});
        pfSimMmpClearCommands();
        // Tone 10 (a modem's answer tone) on a call in voice: voice-band data.
        std::thread events([] {
            uint8_t event[240] = {};
            pfStoreU32(event + 4, 1);
            pfStoreU32(event + 8, TAVGW_MFTD_PROFILE);
            pfStoreU32(event + 12, 10);
            tavgw_mg_mmp_event_handler(event, sizeof event);
        });
        events.join();
        const auto switched = commands(11);
        ASSERT_EQ(switched.size(), 1u);
        EXPECT_EQ(switched.at(0).values.at("line"), 4u);
        const std::vector<uint8_t> record = switched.at(0).blobs.at("record");
        EXPECT_EQ(pfLoadU32(record.data()), 1u) << "PCMA";
        EXPECT_EQ(record[4], 8) << "the payload number the call agreed";
        EXPECT_EQ(pfLoadU32(record.data() + 8), 20u);
    }
}

// A termination made while T.38 was enabled answers a fax offer with T.38
// after a reread disabled it: the call follows the configuration it was
// made with; one made after the reread is refused T.38.
TEST_F(ConfigCalls, AFaxOfferIsAnsweredAsTheCallsOwnConfigurationSays)
{
    reread(codecsFirst("PCMU", 0, "PCMA", 8));
    ASSERT_EQ(velcor_config_get_active()->t38_enable, 1);
    ZnMegacoTerm* before = addRtp("rtp/1", 1, 3);
    reread(codecsFirst("PCMU", 0, "PCMA", 8) + "<fax><t38_enable>0</t38_enable></fax>");
    ASSERT_EQ(velcor_config_get_active()->t38_enable, 0);
    const Texts fax{"v=0\r\nc=IN IP4 10.0.0.9\r\nm=image 0 udptl t38\r\n"};
    ASSERT_EQ(media(before, &fax, nullptr), 1);
    EXPECT_NE(replyLocal().at(0).find("m=image 4002 udptl t38\r\n"), std::string::npos) << replyLocal().at(0);

    znMegacoCommandReplyDestruct(&reply_);
    znMegacoCommandReplyConstruct(&reply_, ZN_MEGACOCOMMANDTYPE_ADD, &id_);
    ZnMegacoTerm* after = addRtp("rtp/2", 2, 4);
    EXPECT_EQ(media(after, &fax, nullptr), 0);
}

// The media processor's event thread finds a call's IP line by its phone
// line, and the phone line by that IP line, while a command worker opens
// the call's IP line anew, again and again: it reads an IP line the call
// ran, or none between two, never a session being closed.
TEST_F(ConfigCalls, TheEventThreadFindsACallsIpLineWhileAWorkerOpensItAnew)
{
    ZnMegacoTerm* rtp = nullptr;
    ASSERT_NO_FATAL_FAILURE(callUpOnPcmu(&rtp));
    ASSERT_EQ(velcor_call_join_locall_call(velcor_call_find_by_name("rtp/1"), 1), 0);
    constexpr int kReopens = 20;
    std::atomic<bool> done{false};
    std::atomic<int> found{0};
    std::atomic<int> wrong{0};
    std::thread events([&] {
        while (!done) {
            const int ip = velcor_call_get_ip_line_from_line_id(1);
            if (ip == TAVGW_NO_LINE)
                continue;
            ++found;
            const int line = velcor_call_get_line_from_ip_line(ip);
            if (ip < 4 || ip > 5 + kReopens || (line != 1 && line != TAVGW_NO_LINE))
                ++wrong;
        }
    });
    for (int i = 0; i < kReopens; ++i) {
        nextIpLine(5 + i);
        const auto mode = i % 2 == 0 ? ZN_MEGACOSTREAMMODE_SENDONLY : ZN_MEGACOSTREAMMODE_SENDRECV;
        EXPECT_EQ(modify(rtp, mode, nullptr, nullptr), 1);
    }
    // A loaded machine may not have run the event thread yet: it finds the
    // last IP line once it runs.
    EXPECT_TRUE(zntest::waitFor([&] { return found.load() > 0; }, zntest::kAnswerMs));
    done = true;
    events.join();
    EXPECT_EQ(velcor_call_get_ip_line_from_line_id(1), 4 + kReopens);
    EXPECT_EQ(wrong.load(), 0);
}

// However the media address moves with a call up, a Modify that gives the
// same Local and Remote is answered with the address its IP line listens on.
TEST_F(ConfigCalls, ALocalAnsweredAfterTheAddressMovedNamesWhereTheIpLineListens)
{
    const char* ways[] = {"request 2", "the record and its addresses", "the file"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        initialised_ = false;
        reread(codecsFirst("PCMU", 0, "PCMA", 8));
        ZnMegacoTerm* rtp = addRtp(("rtp/" + std::string(way)).c_str(), 1, 3);
        nextIpLine(4);
        ASSERT_EQ(media(rtp, &kOffer, &kRemote), 1);
        EXPECT_EQ(connectionOf(replyLocal().at(0)), "192.0.2.1");
        ASSERT_EQ(lastIpLineAddress(), "192.0.2.1");

        if (way == ways[0]) {
            char request[32] = "192.0.2.50";
            ASSERT_EQ(MEGACO_set_local_media_addr(request, sizeof request), 0);
        } else if (way == ways[1]) {
            velcor_config_set_str(&configInForce()->host_media_addr, "%s", "192.0.2.50");
            velcor_media_set_local_addresses(configInForce());
        } else {
            reread(codecsFirst("PCMU", 0, "PCMA", 8), "192.0.2.50");
        }
        nextIpLine(5);
        ASSERT_EQ(modify(rtp, static_cast<ZnMegacoStreamMode>(0), &kOffer, &kRemote), 1);
        EXPECT_EQ(connectionOf(replyLocal().at(0)), lastIpLineAddress());
        tavgw_call_hangup_all();
        pfSimMmpClearCommands();
    }
}

// Request 2 moves the address again and again while answers are written:
// each names an address whole, the one before or the one after.
TEST_F(ConfigCalls, AnswersNameAnAddressWholeWhileRequest2MovesIt)
{
    const std::string addresses[] = {"10.1.2.3", "192.168.100.200"};
    std::atomic<bool> stop{false};
    std::thread mipc([&] {
        for (int i = 0; !stop.load(); ++i) {
            char request[32] = {};
            std::strncpy(request, addresses[i % 2].c_str(), sizeof request - 1);
            MEGACO_set_local_media_addr(request, sizeof request);
        }
    });
    int torn = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "rtp/" + std::to_string(i);
        ZnMegacoTerm* term = addTerm(name.c_str(), ZN_MEGACO_TERM_EPHEMERAL, rtpClass_, false);
        links_.push_back(std::make_unique<ZnRtpLink>());
        RtpLinkTermConstruct(links_.back().get(), 1, name.c_str());
        znMdmTermSetUserData(&term->mdmTerm, links_.back().get());
        znMegacoCommandReplyDestruct(&reply_);
        znMegacoCommandReplyConstruct(&reply_, ZN_MEGACOCOMMANDTYPE_ADD, &id_);
        ASSERT_EQ(media(term, &kOffer, nullptr), 1);
        const std::string named = connectionOf(replyLocal().at(0));
        if (named != "192.0.2.1" && named != addresses[0] && named != addresses[1]) {
            ADD_FAILURE() << "answer names " << named;
            if (++torn > 3)
                break;
        }
    }
    stop = true;
    mipc.join();
}

}  // namespace
