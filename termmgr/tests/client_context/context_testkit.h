#ifndef ZN_MEGACO_TESTS_CLIENT_CONTEXT_CONTEXT_TESTKIT_H
#define ZN_MEGACO_TESTS_CLIENT_CONTEXT_CONTEXT_TESTKIT_H

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mdm/znmdmerror.h"
#include "mdm/znmdmterm.h"
#include "mdm/znmdmtermmgr.h"
#include "termmgr/znmegacocontext.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermerr.h"
#include "termmgr/znmegacotermmgr.h"
#include "testing/counting_alloc.h"

// What the application's callbacks were asked, in order, as short texts:
// "connect P/1 Q/1 2", "disconnect P/1 Q/1" ("P/-" for a pair joined as
// wholes), "create P/1", "destroy P/1", "removed P", "statistics P",
// "leaving P", "left P", "entered P".
struct CallRecorder {
    std::vector<std::string> calls;
    int connectResult = 1;
    // The places (from 1) among the connects counted in connects that are
    // refused whatever connectResult says.
    std::vector<int> refusedConnects;
    int connects = 0;
    int disconnectResult = 1;
    int mediaResult = 1;         // create, modify and destroy
    uint32_t errorCode = 0;      // what a failing callback writes in the record
    std::string errorText;
    // Run by create and modify on the request before they answer.
    void (*onMedia)(ZnMdmMediaStreamInfo* info, void* datum) = nullptr;
    void* onMediaDatum = nullptr;

    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

inline std::string nameOf(ZnMdmTerm* term)
{
    return znMegacoTermGetIdText(term);
}

// "P/1", or "P/-" for a termination joined as a whole.
inline std::string streamOf(ZnMdmTerm* term, ZnMdmMediaStream* stream)
{
    return nameOf(term) + "/" + (stream == nullptr ? "-" : std::to_string(znMdmMediaStreamGetId(stream)));
}

inline CallRecorder* recorderOf(ZnMdmTerm* term)
{
    return static_cast<CallRecorder*>(znMdmTermGetClassUserData(term));
}

inline int failWith(CallRecorder* r, ZnMdmError* error)
{
    if (r->errorCode != 0 || !r->errorText.empty()) {
        znMdmErrorSet(error, r->errorCode, r->errorText.c_str());
    }
    return 0;
}

inline int recordCreate(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info, ZnMdmError* error)
{
    CallRecorder* r = recorderOf(term);
    r->calls.push_back("create " + streamOf(term, stream));
    if (r->onMedia != nullptr) {
        r->onMedia(info, r->onMediaDatum);
    }
    return r->mediaResult != 0 ? r->mediaResult : failWith(r, error);
}

inline int recordModify(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info, ZnMdmError* error)
{
    CallRecorder* r = recorderOf(term);
    r->calls.push_back("modify " + streamOf(term, stream));
    if (r->onMedia != nullptr) {
        r->onMedia(info, r->onMediaDatum);
    }
    return r->mediaResult != 0 ? r->mediaResult : failWith(r, error);
}

inline int recordDestroy(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmError* error)
{
    CallRecorder* r = recorderOf(term);
    r->calls.push_back("destroy " + streamOf(term, stream));
    return r->mediaResult != 0 ? r->mediaResult : failWith(r, error);
}

inline void recordStatistics(ZnMdmTerm* term, ZnMegacoStatisticsDescriptor*)
{
    recorderOf(term)->calls.push_back("statistics " + nameOf(term));
}

inline int recordConnect(ZnMdmTermMgr* manager, ZnMdmTerm* a, ZnMdmMediaStream* sa, ZnMdmTerm* b,
                         ZnMdmMediaStream* sb, uint32_t direction, ZnMdmError* error)
{
    auto* r = static_cast<CallRecorder*>(znMdmTermMgrGetUserData(manager));
    r->calls.push_back("connect " + streamOf(a, sa) + " " + streamOf(b, sb) + " " + std::to_string(direction));
    const bool refused = std::ranges::find(r->refusedConnects, ++r->connects) != r->refusedConnects.end();
    return r->connectResult != 0 && !refused ? 1 : failWith(r, error);
}

inline int recordDisconnect(ZnMdmTermMgr* manager, ZnMdmTerm* a, ZnMdmMediaStream* sa, ZnMdmTerm* b,
                            ZnMdmMediaStream* sb, ZnMdmError*)
{
    auto* r = static_cast<CallRecorder*>(znMdmTermMgrGetUserData(manager));
    r->calls.push_back("disconnect " + streamOf(a, sa) + " " + streamOf(b, sb));
    return r->disconnectResult;
}

// The operations every termination offers its MDM view.
inline const ZnMdmTermStackOps kTestTermOps = {nullptr, nullptr, znMegacoTermGetType, znMegacoTermGetIdText, nullptr};

// One context over a counting allocator (its graph nodes and topology
// records), a media device manager whose connect and disconnect callbacks
// record, and one class whose media callbacks record. The termination
// manager record only links the context to the media device manager.
class ContextFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        znMdmTermMgrConstructTables(&mdm_, &znDefaultAlloc);
        znMdmTermMgrSetUserData(&mdm_, &recorder_);
        znMdmTermMgrRegisterConnectCB(&mdm_, recordConnect);
        znMdmTermMgrRegisterDisconnectCB(&mdm_, recordDisconnect);
        class_ = znMdmTermMgrCreateTermClass(&mdm_);
        znMdmTermClassSetUserData(class_, &recorder_);
        znMdmTermClassRegisterCreateMediaCB(class_, recordCreate);
        znMdmTermClassRegisterModifyMediaCB(class_, recordModify);
        znMdmTermClassRegisterDestroyMediaCB(class_, recordDestroy);
        znMdmTermClassRegisterStatisticsCB(class_, recordStatistics);
        manager_ = std::make_unique<ZnMegacoTermMgr>();
        manager_->mdmTermMgr = &mdm_;
        znMegacoContextConstruct(&context_, 1, manager_.get(), counting_.get());
    }

    void TearDown() override
    {
        for (ZnMegacoTerm* term : terms_) {
            znMegacoTopologyRemoveTerm(&context_.graph, term, counting_.get());
            znMegacoTermDestruct(term);
            delete term;
        }
        znMegacoContextDestruct(&context_);
        znMdmTermMgrDestructTables(&mdm_);
    }

    // A physical termination with the given streams, as the newest vertex.
    ZnMegacoTerm* addTerm(const char* name, std::vector<uint32_t> streams = {1})
    {
        auto* term = new ZnMegacoTerm;
        znMegacoTermConstruct(term, name, &context_, &znDefaultAlloc);
        term->type = ZN_MEGACO_TERM_PHYSICAL;
        znMdmTermBind(&term->mdmTerm, class_, &kTestTermOps, term);
        terms_.push_back(term);
        EXPECT_EQ(znMegacoTopologyAddTerm(&context_.graph, term, counting_.get()), 1);
        addStreams(term, streams);
        return term;
    }

    void addStreams(ZnMegacoTerm* term, const std::vector<uint32_t>& streams)
    {
        ZnMegacoMediaDescriptor media;
        znMegacoMediaDescriptorConstruct(&media);
        for (uint32_t id : streams) {
            ZnMegacoStreamDescriptor s;
            znMegacoStreamDescriptorConstruct(&s, id);
            znMegacoStreamDescriptorSetMode(&s, ZN_MEGACOSTREAMMODE_SENDRECV);
            znMegacoMediaDescriptorAddStream(&media, &s);
            znMegacoStreamDescriptorDestruct(&s);
        }
        ZnMegacoTerminationId id;
        znMegacoTerminationIdConstruct(&id, znMegacoTermGetIdText(&term->mdmTerm));
        ZnMegacoCommandReply reply;
        znMegacoCommandReplyConstruct(&reply, ZN_MEGACOCOMMANDTYPE_ADD, &id);
        znMegacoTermProcessMedia(term, &media, &reply);
        EXPECT_TRUE(znMegacoTermReplyIsOk(&reply));
        znMegacoCommandReplyDestruct(&reply);
        znMegacoTerminationIdDestruct(&id);
        znMegacoMediaDescriptorDestruct(&media);
        recorder_.take(); // the creates are not what these tests look at
    }

    std::vector<std::string> update()
    {
        ZnMdmError error;
        znMdmErrorConstruct(&error);
        lastUpdate_ = znMegacoTopologyUpdateAllConnections(&context_.graph, &error);
        return recorder_.take();
    }

    void forget(ZnMegacoTerm* term)
    {
        std::erase(terms_, term);
    }

    CountingAlloc counting_;
    CallRecorder recorder_;
    ZnMdmTermMgr mdm_{};
    ZnMdmTermClass* class_ = nullptr;
    std::unique_ptr<ZnMegacoTermMgr> manager_;
    ZnMegacoContext context_{};
    std::vector<ZnMegacoTerm*> terms_;
    int lastUpdate_ = 0;
};

#endif
