#include <cstdio>
#include <vector>

#include "core/kernel/znlog.h"
#include "termmgr/znmegacocmd.h"
#include "termmgr/znmegacocmdhandlers.h"
#include "termmgr/znmegacocontext.h"
#include "termmgr/znmegacoregister.h"
#include "termmgr/znmegacotermmgr.h"
#include "megaco/common/transport/znmegacotransmgr.h"

// Requests from the controller: who may send them, and how each action
// finds its context.

namespace {

constexpr int32_t kBeforeRestart = 505;
constexpr const char* kBeforeRestartText = "Command Received before Restart Response";
constexpr int32_t kNoContextIds = 412;
constexpr const char* kNoContextIdsText = "No ContextIDs available";
constexpr int32_t kUnknownContext = 411;
constexpr const char* kUnknownContextText = "The transaction refers to an unknown ContextId";

void setError(ZnMegacoTermMgr* manager, ZnMegacoTransactionReply* reply, int32_t code, const char* text)
{
    ZnMegacoErrorDescriptor error;
    znMegacoErrorDescriptorConstructWithCodeA(&error, code, text, manager->allocator);
    znMegacoTransactionReplySetError(reply, &error);
    znMegacoErrorDescriptorDestruct(&error);
}

// An action that found no context to run in. A transaction-level error would
// replace the replies of the actions before it, which did run: after those
// the error goes into an action reply of its own, named by the action's
// context id.
void failAction(ZnMegacoTermMgr* manager, const ZnMegacoContextId* id, ZnMegacoTransactionReply* reply,
                int32_t code, const char* text)
{
    if (znMegacoTransactionReplyGetActionReplyListSize(reply) == 0) {
        setError(manager, reply, code, text);
        return;
    }
    ZnMegacoActionReply actionReply;
    znMegacoActionReplyConstructA(&actionReply, id, manager->allocator);
    ZnMegacoErrorDescriptor error;
    znMegacoErrorDescriptorConstructWithCodeA(&error, code, text, manager->allocator);
    znMegacoActionReplySetError(&actionReply, &error);
    znMegacoErrorDescriptorDestruct(&error);
    znMegacoTransactionReplyAddActionReply(reply, &actionReply);
    znMegacoActionReplyDestruct(&actionReply);
}

} // namespace

int znMegacoTermMgrAdmitSender(const ZnSocketAddr* sender, uint32_t, void* data)
{
    auto* manager = static_cast<ZnMegacoTermMgr*>(data);
    ZnSocketAddr copy;
    znSocketAddrConstructCopy(&copy, sender);
    const uint32_t* ipv4 = znSocketAddrGetIpv4Addr(&copy);
    const uint32_t controller = manager->controllerIpv4;
    if (ipv4 != nullptr && controller != 0 && *ipv4 == controller) {
        return 1;
    }
    ++manager->refusedMessages;
    znMegacoSenderNotesWarn(&manager->refusedSenders, sender, "not the controller");
    return 0;
}

void znMegacoTermMgrOnRequest(ZnMegacoTcb* tcb, ZnMegacoTransaction* transaction, void* data)
{
    auto* manager = static_cast<ZnMegacoTermMgr*>(data);
    ZnMegacoTransactionReply reply;
    znMegacoTransactionReplyConstructFromTransactionA(&reply, transaction, manager->allocator);
    {
        ZnMutexLock lock(&manager->mutex);
        if (manager->registerState == ZN_MEGACO_REG_REGISTERED) {
            // The actions after a failed command are not executed.
            const uint32_t n = znMegacoTransactionGetActionListSize(transaction);
            for (uint32_t i = 0; i < n; ++i) {
                if (znMegacoTermMgrProcessAction(manager, znMegacoTransactionGetActionListElem(transaction, i),
                                                 &reply) == 0) {
                    break;
                }
            }
            if (manager->subtractAllPending) {
                manager->subtractAllPending = 0;
                znMegacoTermMgrSubtractAll(manager);
                manager->registerState = ZN_MEGACO_REG_OUT_OF_SERVICE;
            }
        } else {
            setError(manager, &reply, kBeforeRestart, kBeforeRestartText);
        }
    }
    znMegacoTcbSendReply(tcb, &reply, znMegacoTermMgrOnReplyStatus, manager);
    // The reply shares strings with the terminations: it goes under the
    // mutex that guards them.
    ZnMutexLock lock(&manager->mutex);
    znMegacoTransactionReplyDestruct(&reply);
}

void znMegacoTermMgrOnReplyStatus(ZnMegacoTcb*, void* data, ZnMegacoTransactionStatus reason)
{
    if (reason == ZNTRANSACTIONSTATUS_REPLY_SEND_FAILED) {
        znMegacoTermMgrFailover(static_cast<ZnMegacoTermMgr*>(data));
    }
}

int znMegacoTermMgrProcessAction(ZnMegacoTermMgr* manager, const ZnMegacoAction* action,
                                 ZnMegacoTransactionReply* reply)
{
    ZnMutexLock lock(&manager->mutex);
    const ZnMegacoContextId* id = znMegacoActionGetContextId(action);
    ZnMegacoContext* context = nullptr;
    switch (znMegacoContextIdGetType(id)) {
    case ZN_MEGACOCONTEXTID_ALL: {
        const uint32_t before = znMegacoTransactionReplyGetActionReplyListSize(reply);
        // The ids are taken first and each context looked up again: an
        // action may delete a context (Subtract = * empties it).
        std::vector<uint32_t> ids;
        auto* table = &manager->contextTable;
        for (auto it = _ZnHashZnUint32ZnMegacoContextPtrBegin(table); it.node != nullptr;
             it = _ZnHashZnUint32ZnMegacoContextPtrNext(it)) {
            ids.push_back(it.node->key);
        }
        for (uint32_t contextId : ids) {
            ZnMegacoContext** found = _ZnHashZnUint32ZnMegacoContextPtrFind(table, &contextId);
            if (found != nullptr && znMegacoContextProcessAction(*found, action, reply, 1) == 0) {
                return 0;
            }
        }
        if (znMegacoTransactionReplyGetActionReplyListSize(reply) == before) {
            znMegacoContextAddAllContextsError(reply, manager->allocator);
            return 0;
        }
        return 1;
    }
    case ZN_MEGACOCONTEXTID_CHOOSE:
        // A context exists only while it holds a termination: one chosen for
        // context properties alone could not be made, nor named in the reply.
        if (znMegacoActionGetCommandListSize(action) == 0) {
            failAction(manager, id, reply, ZN_MEGACO_ERR_ADD_TO_NULL, ZN_MEGACO_TEXT_ADD_TO_NULL);
            return 0;
        }
        context = znMegacoTermMgrCreateContext(manager);
        if (context == nullptr) {
            failAction(manager, id, reply, kNoContextIds, kNoContextIdsText);
            return 0;
        }
        break;
    case ZN_MEGACOCONTEXTID_NORMAL:
        context = znMegacoTermMgrFindContext(manager, znMegacoContextIdGetId(id));
        if (context == nullptr) {
            failAction(manager, id, reply, kUnknownContext, kUnknownContextText);
            return 0;
        }
        break;
    case ZN_MEGACOCONTEXTID_NULL:
        context = manager->nullContext;
        break;
    }
    return znMegacoContextProcessAction(context, action, reply, 0);
}
