#include "termmgr/znmegacoregister.h"
#include "termmgr/znmegacoterm.h"
#include "megaco/common/parser/znmegacofromtext.h"

// A ServiceChange on ROOT from the controller itself.

namespace {

const char* const kSubtractAll = "Transaction = 1 { Context = * { Subtract = * } }";

} // namespace

void znMegacoTermMgrSubtractAll(ZnMegacoTermMgr* manager)
{
    ZnMutexLock lock(&manager->mutex);
    ZnMegacoTransaction transaction;
    if (znMegacoTransactionConstructFromTextA(&transaction, kSubtractAll, nullptr, manager->allocator) == nullptr) {
        return;
    }
    ZnMegacoTransactionReply discarded;
    znMegacoTransactionReplyConstructFromTransactionA(&discarded, &transaction, manager->allocator);
    for (uint32_t i = 0; i < znMegacoTransactionGetActionListSize(&transaction); ++i) {
        znMegacoTermMgrProcessAction(manager, znMegacoTransactionGetActionListElem(&transaction, i), &discarded);
    }
    znMegacoTransactionReplyDestruct(&discarded);
    znMegacoTransactionDestruct(&transaction);
}

void znMegacoTermMgrOnMgcServiceChange(ZnMegacoTermMgr* manager, const ZnMegacoCommand* command,
                                       ZnMegacoCommandReply*)
{
    const ZnMegacoServiceChangeDescriptor* descriptor = znMegacoServiceChangeCommandGetServiceChange(command);
    ZnMutexLock lock(&manager->mutex);
    switch (znMegacoServiceChangeDescriptorGetMethod(descriptor)) {
    case ZN_MEGACOSERVICECHANGEMETHOD_HANDOFF: {
        const ZnMegacoEntityAddress* mgcId = znMegacoServiceChangeDescriptorGetMgcIdToTry(descriptor);
        if (!znMegacoEntityAddressIsSet(mgcId)) {
            return;
        }
        // The controller entity may be the sender of this very request: the
        // new one is built by the walk timer once the request is answered.
        manager->registerState = ZN_MEGACO_REG_REGISTERING;
        znMegacoEntityAddressCopy(&manager->handOffMgc, mgcId);
        manager->handOffPending = 1;
        manager->walkRetryArmed = 1;
        znTimerReset(&manager->walkRetryTimer, 0);
        return;
    }
    case ZN_MEGACOSERVICECHANGEMETHOD_FORCED:
    case ZN_MEGACOSERVICECHANGEMETHOD_GRACEFUL:
        // The request's reply is built first; then every termination leaves
        // every context and the gateway goes out of service.
        manager->subtractAllPending = 1;
        znMegacoTermSetOutOfService(manager->root);
        return;
    case ZN_MEGACOSERVICECHANGEMETHOD_RESTART:
        znMegacoTermSetInService(manager->root);
        manager->registerState = ZN_MEGACO_REG_REGISTERED;
        return;
    default:
        return;
    }
}
