#ifndef ZN_GATEWAY_TESTS_RTP_RTP_FIXTURE_H
#define ZN_GATEWAY_TESTS_RTP_RTP_FIXTURE_H

#include "gateway/call/velcor_call.h"
#include "gateway/rtp/znrtplink.h"
#include "gateway/tests/call/gateway_media_fixture.h"
#include "mdm/znmdmtermmgr.h"
#include "media/voice/velcor_media_addr.h"
#include "termmgr/znmdmmediastreamops.h"
#include "termmgr/znmegacocontext.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermmgr.h"
#include "sdp/znsdpencode.h"

#include <memory>
#include <string>
#include <vector>

// A context of the stack holding the terminations a test adds: the RTP ones
// bound to the RTP class with a link and a call record each, the phone ones
// to a class of their own. Stream requests go through the stack's stream
// operations into the class, with the devices on the simulator.
class RtpClassTest : public GatewayMediaTest {
protected:
    void SetUp() override
    {
        GatewayMediaTest::SetUp();
        voiceSetCodec(config_, 1, "G729", 18);
        voiceSetCodec(config_, 2, "PCMA", 8);
        voiceSetStr(&config_->accounts[0].user_tid_name, "aaln/0");
        voiceSetStr(&config_->accounts[1].user_tid_name, "aaln/1");
        ASSERT_EQ(velcor_media_codec_init(config_), 0);
        velcor_media_set_local_addresses(config_);
        ASSERT_EQ(tavgw_call_init(), 0);
        CALLFAXTYPE = 0;
        znMdmTermMgrConstructTables(&mdm_, &znDefaultAlloc);
        rtpClass_ = znMdmTermMgrCreateTermClass(&mdm_);
        znRtpLinkRegisterClass(rtpClass_);
        phoneClass_ = znMdmTermMgrCreateTermClass(&mdm_);
        manager_ = std::make_unique<ZnMegacoTermMgr>();
        manager_->mdmTermMgr = &mdm_;
        znMegacoContextConstruct(&context_, 1, manager_.get(), &znDefaultAlloc);
        znMegacoTerminationIdConstruct(&id_, "rtp");
        znMegacoCommandReplyConstruct(&reply_, ZN_MEGACOCOMMANDTYPE_ADD, &id_);
        pfSimMmpClearCommands();
    }

    void TearDown() override
    {
        znMegacoCommandReplyDestruct(&reply_);
        znMegacoTerminationIdDestruct(&id_);
        for (auto& s : streams_) {
            znMdmMediaStreamDestruct(&s->stream);
            znMegacoStreamDescriptorDestruct(&s->stored);
        }
        for (ZnMegacoTerm* term : terms_) {
            znMegacoTopologyRemoveTerm(&context_.graph, term, &znDefaultAlloc);
            znMegacoTermDestruct(term);
            delete term;
        }
        for (auto& link : links_)
            RtpLinkTermDestruct(link.get());
        znMegacoContextDestruct(&context_);
        znMdmTermMgrDestructTables(&mdm_);
        tavgw_call_hangup_all();
        CALLFAXTYPE = 0;
        GatewayMediaTest::TearDown();
    }

    ZnMegacoTerm* addTerm(const char* name, uint32_t type, ZnMdmTermClass* termClass, bool inContext = true)
    {
        auto* term = new ZnMegacoTerm;
        znMegacoTermConstruct(term, name, inContext ? &context_ : nullptr, &znDefaultAlloc);
        term->type = type;
        znMdmTermBind(&term->mdmTerm, termClass, &kOps, term);
        terms_.push_back(term);
        if (inContext) {
            EXPECT_EQ(znMegacoTopologyAddTerm(&context_.graph, term, &znDefaultAlloc), 1);
        }
        return term;
    }

    ZnMegacoTerm* addPhone(const char* name) { return addTerm(name, ZN_MEGACO_TERM_PHYSICAL, phoneClass_); }

    // An ephemeral termination with its link and its call record, as the
    // gateway selects one.
    ZnMegacoTerm* addRtp(const char* name, uint32_t index, int32_t bridge, bool inContext = true)
    {
        ZnMegacoTerm* term = addTerm(name, ZN_MEGACO_TERM_EPHEMERAL, rtpClass_, inContext);
        links_.push_back(std::make_unique<ZnRtpLink>());
        RtpLinkTermConstruct(links_.back().get(), index, name);
        znMdmTermSetUserData(&term->mdmTerm, links_.back().get());
        nextBridge(bridge);
        EXPECT_EQ(velcor_call_create_call(index, name), 0);
        pfSimMmpClearCommands();
        return term;
    }

    // A call of phone line 1: "rtp/1" beside "aaln/1" in the context, with
    // bridge 3 and IP line 4 opened from the Remote; null when it fails.
    ZnMegacoTerm* callOnLine1(const std::string& remote)
    {
        addPhone("aaln/1");
        ZnMegacoTerm* rtp = addRtp("rtp/1", 1, 3);
        nextIpLine(4);
        const std::vector<std::string> remotes{remote};
        return media(rtp, nullptr, &remotes) == 1 ? rtp : nullptr;
    }

    static ZnRtpLink* linkOf(ZnMegacoTerm* term)
    {
        return static_cast<ZnRtpLink*>(znMdmTermGetUserData(&term->mdmTerm));
    }

    static void addSdp(ZnSdpMsgList* list, const std::string& text)
    {
        uint32_t consumed = 0;
        int32_t status = 0;
        ZnSdpMsg msg;
        ASSERT_NE(znSdpMsgConstructParse(&msg, text.c_str(), &consumed, &status), nullptr) << text;
        znSdpMsgListAddElement(list, &msg);
        znSdpMsgDestruct(&msg);
    }

    // Gives the descriptor these Local and Remote bodies; a list that is
    // not given is left out.
    static void setBodies(ZnMegacoStreamDescriptor* requested, const std::vector<std::string>* local,
                          const std::vector<std::string>* remote)
    {
        if (local != nullptr) {
            znMegacoStreamDescriptorSetLocalEmpty(requested);
            for (const std::string& text : *local)
                addSdp(znMegacoStreamDescriptorGetLocalList(requested), text);
        }
        if (remote != nullptr) {
            znMegacoStreamDescriptorSetRemoteEmpty(requested);
            for (const std::string& text : *remote)
                addSdp(znMegacoStreamDescriptorGetRemoteList(requested), text);
        }
    }

    // Sends a stream descriptor with these Local and Remote bodies (a list
    // that is not given is left out) to the termination, as an Add's first
    // request for the stream; the class's answer lands in reply_.
    int media(ZnMegacoTerm* term, const std::vector<std::string>* local, const std::vector<std::string>* remote,
              const char* jitter = nullptr)
    {
        ZnMegacoStreamDescriptor requested;
        znMegacoStreamDescriptorConstruct(&requested, 1);
        setBodies(&requested, local, remote);
        if (jitter != nullptr) {
            ZnMegacoPackageItem name;
            znMegacoPackageItemConstruct(&name, "nt", "jit");
            ZnMegacoParameterValue value;
            znMegacoParameterValueConstruct(&value, jitter);
            znMegacoStreamDescriptorSetLocalControlParameter(&requested, &name, &value);
            znMegacoParameterValueDestruct(&value);
            znMegacoPackageItemDestruct(&name);
        }
        streams_.push_back(std::make_unique<Stream>());
        Stream& s = *streams_.back();
        znMegacoStreamDescriptorConstructCopy(&s.stored, &requested, &znDefaultAlloc);
        znMdmMediaStreamConstruct(&s.stream, &s.stored, &znDefaultAlloc);
        const int result = znMdmMediaStreamCreate(&term->mdmTerm, &s.stream, &requested, &reply_);
        znMegacoStreamDescriptorDestruct(&requested);
        return result;
    }

    ZnMegacoStreamDescriptor* replyStream()
    {
        ZnMegacoMediaDescriptor* m = znMegacoCommandReplyGetMedia(&reply_);
        return znMegacoMediaDescriptorGetNumStreams(m) > 0 ? znMegacoMediaDescriptorGetStream(m, 0) : nullptr;
    }

    // The reply's Local bodies as SDP text.
    std::vector<std::string> replyLocal()
    {
        std::vector<std::string> out;
        ZnMegacoStreamDescriptor* s = replyStream();
        if (s == nullptr)
            return out;
        for (uint32_t i = 0; i < znMegacoStreamDescriptorGetNumLocal(s); ++i) {
            char buffer[2048];
            int32_t state = 0;
            znSdpMsgEncodeToBuffer(znMegacoStreamDescriptorGetLocal(s, i), buffer, sizeof buffer, &state);
            EXPECT_EQ(state, 0);
            out.push_back(buffer);
        }
        return out;
    }

    struct Stream {
        ZnMegacoStreamDescriptor stored{};
        ZnMdmMediaStream stream{};
    };

    static inline const ZnMdmTermStackOps kOps = {nullptr, nullptr, znMegacoTermGetType, znMegacoTermGetIdText, nullptr};

    ZnMdmTermMgr mdm_{};
    ZnMdmTermClass* rtpClass_ = nullptr;
    ZnMdmTermClass* phoneClass_ = nullptr;
    std::unique_ptr<ZnMegacoTermMgr> manager_;
    ZnMegacoContext context_{};
    std::vector<ZnMegacoTerm*> terms_;
    std::vector<std::unique_ptr<ZnRtpLink>> links_;
    std::vector<std::unique_ptr<Stream>> streams_;
    ZnMegacoTerminationId id_{};
    ZnMegacoCommandReply reply_{};
};

#endif
