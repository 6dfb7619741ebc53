/*
 * Sends a Notify to the controller for a termination's observed events. SendNotify holds the
 * termination lock, passes the observed events on and then clears them. ContextSendNotify stops
 * with a printed warning unless the manager is registered and has a controller entity. Otherwise
 * it builds one transaction with one action for the context, holding one Notify command that may
 * carry an error, and sends it with the manager's registration reply handler.
 */
#include <atomic>
#include <cstdio>

#include "termmgr/znmegacocontext.h"
#include "termmgr/znmegacoevent.h"
#include "termmgr/znmegacoregister.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermmgr.h"
#include "megaco/common/parser/znmegacotransaction.h"
#include "megaco/common/transport/znmegacotransmgr.h"

void znMegacoTermSendNotify(ZnMegacoTerm* term)
{
    ZnMutexLock lock(&term->lock);
    znMegacoContextSendNotify(term->context, term->name, &term->observedEvents, nullptr);
    // The events are cleared even when the Notify was not sent because the manager was
    // unregistered, so they are never reported later.
    znMegacoObservedEventsDescriptorClear(&term->observedEvents);
}

void znMegacoContextSendNotify(ZnMegacoContext* context, const char* termId,
                               const ZnMegacoObservedEventsDescriptor* observed, const ZnMegacoErrorDescriptor* error)
{
    ZnMegacoTermMgr* manager = context == nullptr ? nullptr : context->manager;
    // Read without the manager's mutex: the event thread holds a termination
    // here, and commands take the manager before the termination. The
    // controller entity stays while mgcMutex is held.
    if (manager == nullptr || manager->registerState.load() != ZN_MEGACO_REG_REGISTERED) {
        std::printf(" -- warning: termMgr is not registered - ");
        return;
    }
    // The registered state was read without this mutex, so the entity can still be null and is
    // checked again under it.
    ZnMutexLock entityLock(&manager->mgcMutex);
    if (manager->mgcEntity == nullptr) {
        std::printf(" -- warning: termMgr is not registered - ");
        return;
    }
    ZnAlloc* alloc = manager->allocator;
    ZnMegacoContextId contextId;
    // Context id 0 is sent as the special NULL context.
    if (znMegacoContextGetId(context) == 0) {
        znMegacoContextIdConstructSpecial(&contextId, ZN_MEGACOCONTEXTID_NULL);
    } else {
        znMegacoContextIdConstruct(&contextId, znMegacoContextGetId(context));
    }
    ZnMegacoTerminationId id;
    znMegacoTerminationIdConstructA(&id, termId, alloc);
    ZnMegacoCommand notify;
    znMegacoNotifyCommandConstructA(&notify, &id, observed, alloc);
    // An error is given when embedded Events could not be installed; the Notify then carries it
    // with the triggering events.
    if (error != nullptr) {
        znMegacoNotifyCommandSetError(&notify, error);
    }
    ZnMegacoAction action;
    znMegacoActionConstructA(&action, &contextId, alloc);
    znMegacoActionAddCommand(&action, &notify);
    ZnMegacoTransaction transaction;
    znMegacoTransactionConstructA(&transaction, alloc);
    znMegacoTransactionAddAction(&transaction, &action);
    // Tagged with the registration in place, read under mgcMutex as the
    // entity is.
    znMegacoEntitySendRequestTagged(manager->mgcEntity, &transaction, znMegacoTermMgrOnTermRegisterReply, manager,
                                    manager->registration);
    // The temporaries are destroyed in reverse order of construction, after the send has returned.
    znMegacoTransactionDestruct(&transaction);
    znMegacoActionDestruct(&action);
    znMegacoCommandDestruct(&notify);
    znMegacoTerminationIdDestruct(&id);
}
