#ifndef ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOREGISTER_H
#define ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOREGISTER_H

#include <atomic>
#include <cstdint>

#include "core/kernel/zntimer.h"
#include "termmgr/znmegacotermmgr.h"
#include "megaco/common/parser/znmegacodescriptors.h"
#include "megaco/common/parser/znmegacoobjects.h"
#include "megaco/common/parser/znmegacoreply.h"
#include "megaco/common/transport/znmegacotcb.h"

// Registration with the controllers: the ServiceChange on ROOT to the first
// controller of the list that accepts, failover along the list, the
// registration of each line, the controller's own ServiceChange on ROOT, the
// start and stop of the manager and the heartbeat Notify.

// Registration state as the application reports it: 0 not registered, 1
// registered, 3 unregistering, 4 re-registering after a heartbeat failure or
// error 504.
extern std::atomic<uint32_t> iRegisterState;
// Non-zero: heartbeats are sent.
extern std::atomic<uint32_t> iHeartBeatMode;
// Heartbeat interval in seconds; 0 sends none.
extern std::atomic<uint32_t> iHeartBeatCycle;
// Failed heartbeats that make the gateway register again with the same
// controller.
extern std::atomic<uint32_t> iHeartBeatCnt;
// Failed heartbeats since the last successful heartbeat or registration.
extern std::atomic<uint32_t> iHeartBeatFailures;

// What a line's registration came to.
struct ZnMegacoTermRegResult {
    char name[32];
    uint32_t result; // 1 registered
};

// The application's side of registration, installed by the application at
// start-up (the stack cannot call up into it). A null entry is skipped.
struct ZnMegacoRegisterAppCalls {
    void (*resetPhyTermRegStatus)();                          // MegacoGatewaResetPhyTermRegStatus
    void (*setPhoneRegisterFlag)();                           // MegacoGatewaySetPhoneRegisterFlag
    void (*startPhoneRegister)();                             // MegacoGatewayStartPhoneRegister
    void (*dealPhyTermReg)(const ZnMegacoTermRegResult* result); // MegacoGatewayDealPhyTermReg
};
void znMegacoRegisterSetAppCalls(const ZnMegacoRegisterAppCalls* calls);

// 1 sent, 0 no controller entity could be made.
int znMegacoTermMgrSendRegistration(ZnMegacoTermMgr* manager, ZnMegacoTerm* root, const ZnMegacoEntityAddress* mId,
                                    ZnMegacoServiceChangeDescriptor* descriptor, uint32_t keepEntity,
                                    ZnMegacoServiceChangeMethod method);
// One pass over the controller list from the current position, under the
// manager's mutex: returns when a registration was sent, or arms the 1 s
// retry when the end of the list was reached without one.
void znMegacoTermMgrRegisterNextMgc(ZnMegacoTermMgr* manager, ZnMegacoTerm* root,
                                    ZnMegacoServiceChangeDescriptor* descriptor);
// The walk timer: a pending HandOff, else the walk while registering or
// failing over.
void znMegacoTermMgrWalkTimerExpired(ZnTimer* timer, void* manager);
// Whether a request the manager sent belongs to the registration in place,
// under the manager's mutex: the outcome of any other acts on nothing.
int znMegacoTermMgrOwnsRequest(const ZnMegacoTermMgr* manager, const ZnMegacoTcb* tcb);
void znMegacoTermMgrOnRegisterReply(ZnMegacoTcb* tcb, ZnMegacoTransactionReply* reply, void* manager,
                                    ZnMegacoTransactionStatus reason);
void znMegacoTermMgrRegisterTerm(ZnMegacoTermMgr* manager, ZnMegacoTerm* term,
                                 ZnMegacoServiceChangeDescriptor* descriptor);
void znMegacoTermMgrOnTermRegisterReply(ZnMegacoTcb* tcb, ZnMegacoTransactionReply* reply, void* manager,
                                        ZnMegacoTransactionStatus reason);
// Method Forced for one termination; callback may be null.
void znMegacoTermMgrSendTermServiceChange(ZnMegacoTermMgr* manager, ZnMegacoTerm* term,
                                          ZnMegacoServiceChangeDescriptor* descriptor, ZnMegacoTcbRequestFn callback);
void znMegacoTermMgrFailover(ZnMegacoTermMgr* manager);
void znMegacoTermMgrReRegister(ZnMegacoTermMgr* manager);
// Error 504 to a request on termId of the registration in place, first sent
// at sentAtNs (monotonic): the gateway registers again with the same
// controller, at once the first time, after a growing pause while refusals
// repeat. One registration again waits at a time.
void znMegacoTermMgrRestartRequired(ZnMegacoTermMgr* manager, const char* termId, int64_t sentAtNs);
// The controller answered a request on termId without Error 504: a
// refusal of that termination no longer paces the next registration again.
void znMegacoTermMgrRestartAccepted(ZnMegacoTermMgr* manager, const char* termId);
void znMegacoTermMgrRestartTimerExpired(ZnTimer* timer, void* manager);
// The gateway's own address moved while it is registered: the controller it
// is registered with learns it at once from a ServiceChange on ROOT (Restart,
// reason 900 "Service Restored"). The gateway stays registered meanwhile:
// the calls in progress, the lines' registration, their events and the
// controller's commands go on; only an announcement left unanswered (or
// refused) leads into the failover. Nothing while it is not registered: its
// next registration comes from the new address anyway.
void znMegacoTermMgrAnnounceMove(ZnMegacoTermMgr* manager);
// The application's controller configuration changed.
void znMegacoTermMgrRestartRegistration(ZnMegacoTermMgr* manager, const ZnMegacoEntityAddress* mId);
// A ServiceChange on ROOT from the controller, handed over by the command
// handler.
void znMegacoTermMgrOnMgcServiceChange(ZnMegacoTermMgr* manager, const ZnMegacoCommand* command,
                                       ZnMegacoCommandReply* reply);

// Stack operations 8 and 9.
int MegacoMgrStart(ZnMegacoTermMgr* manager, ZnMegacoServiceChangeDescriptor* descriptor, uint32_t delayMs);
int znMegacoTermMgrStop(ZnMegacoTermMgr* manager, ZnMegacoServiceChangeDescriptor* descriptor);
void processStartMdmTimeout(ZnTimer* timer, void* manager);
// Also run by the event thread before it processes a termination's events.
void znMegacoTermMgrCheckStartMdm(ZnMegacoTermMgr* manager);

void znMegacoTermMgrstartSendHeart(ZnTimer* timer, void* manager);
void znMegacoTermMgrSendHeartBeat(ZnMegacoTermMgr* manager, ZnMegacoTerm* root);
void procHeartBeatReply(ZnMegacoTcb* tcb, ZnMegacoTransactionReply* reply, void* manager,
                        ZnMegacoTransactionStatus reason);

#endif
