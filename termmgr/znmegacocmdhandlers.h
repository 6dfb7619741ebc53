/*
 * Declares the Megaco error codes and texts that command processing writes, and the functions that
 * connect lookup, wildcard walks and handlers. znMegacoContextProcessSingle appends replies
 * through the action's reply slot and returns an int telling the action whether to go on. Each
 * process*Command handler receives a found termination and an already appended reply, and reports
 * failure only through that reply's error. Most handlers lock the termination themselves.
 */
#ifndef ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOCMDHANDLERS_H
#define ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOCMDHANDLERS_H

#include <cstdint>

#include "termmgr/znmegacocmd.h"

// The pieces of command processing: finding the terminations of a command,
// the walks over wildcard ids and the handler of each command type. They run
// under the manager's mutex and the context's mutex.

// Error codes and texts of command processing.
constexpr int32_t ZN_MEGACO_ERR_MOVE_TO_NULL = 401;
constexpr const char* ZN_MEGACO_TEXT_MOVE_TO_NULL = "Cannot move termination to NULL context";
// 421 answers an Add into the null context, which already holds every physical termination.
constexpr int32_t ZN_MEGACO_ERR_ADD_TO_NULL = 421;
constexpr const char* ZN_MEGACO_TEXT_ADD_TO_NULL = "Unknown action or illegal combination of actions";
constexpr int32_t ZN_MEGACO_ERR_UNKNOWN_TERM = 430;
constexpr const char* ZN_MEGACO_TEXT_UNKNOWN_TERM = "Unknown TerminationID";
// 431 answers an action on "*" that no context answered.
constexpr int32_t ZN_MEGACO_ERR_NO_MATCH = 431;
constexpr const char* ZN_MEGACO_TEXT_NO_MATCH = "No TerminationID matched a wildcard";
// 432 comes from znMegacoContextCheckRoom once the graph holds the manager's maximum number of
// terminations per context.
constexpr int32_t ZN_MEGACO_ERR_NO_TERM = 432;
constexpr const char* ZN_MEGACO_TEXT_NO_TERM = "No TerminationID available";
constexpr int32_t ZN_MEGACO_ERR_IN_CONTEXT = 433;
constexpr const char* ZN_MEGACO_TEXT_IN_CONTEXT = "TerminationID is already in a Context";
// 455 answers a ServiceChange on a termination other than root whose method is neither Forced,
// Graceful nor Restart.
constexpr int32_t ZN_MEGACO_ERR_SVC_METHOD = 455;
constexpr const char* ZN_MEGACO_TEXT_SVC_METHOD = "Invalid SVC Method";
// 510 answers a CHOOSE the application could not serve. The handlers write the same code and text
// when joining the topology runs out of memory.
constexpr int32_t ZN_MEGACO_ERR_NO_RESOURCES = 510;
constexpr const char* ZN_MEGACO_TEXT_NO_RESOURCES = "Insufficient resources";
// 503 refuses a ServiceChange on a termination other than root while the manager's registration
// state is out of service.
constexpr int32_t ZN_MEGACO_ERR_UNAVAILABLE = 503;
constexpr const char* ZN_MEGACO_TEXT_UNAVAILABLE = "Service Unavailable";

// The termination a command without "*" names, or null with *outCode 0, 433
// or 510 (a CHOOSE the application could not serve).
ZnMegacoTerm* znMegacoContextFindCommandTerm(ZnMegacoContext* context, const ZnMegacoCommand* command,
                                             uint32_t allContexts, int32_t* outCode);
// The ephemeral termination the application chose for a CHOOSE Add, or null.
ZnMegacoTerm* znMegacoContextChooseTerm(ZnMegacoContext* context, const ZnMegacoCommand* command);
// Returns the handler's result, 0 after writing an error reply, or 0 with nothing appended when a
// "*" walk misses here.
int znMegacoContextProcessSingle(ZnMegacoContext* context, const ZnMegacoCommand* command,
                                 ZnMegacoActionReplySlot* slot, ZnMegacoTransactionReply* transactionReply,
                                 uint32_t allContexts);
int znMegacoContextProcessWildcardAddMove(ZnMegacoContext* context, const ZnMegacoCommand* command,
                                          ZnMegacoActionReplySlot* slot, ZnMegacoTransactionReply* transactionReply,
                                          uint32_t allContexts);
int znMegacoContextProcessWildcard(ZnMegacoContext* context, const ZnMegacoCommand* command,
                                   ZnMegacoActionReplySlot* slot, ZnMegacoTransactionReply* transactionReply,
                                   uint32_t allContexts);
int znMegacoContextProcessWildcardResponse(ZnMegacoContext* context, const ZnMegacoCommand* command,
                                           ZnMegacoActionReplySlot* slot, ZnMegacoTransactionReply* transactionReply,
                                           uint32_t allContexts);
int znMegacoContextAuditCapAll(ZnMegacoContext* context, const ZnMegacoCommand* command,
                               ZnMegacoActionReplySlot* slot, ZnMegacoTransactionReply* transactionReply);
// 1 when the context can take one more termination; else 0 with 432 set.
int znMegacoContextCheckRoom(ZnMegacoContext* context, ZnMegacoCommandReply* reply);

// An Add refused after joining takes the termination back out of the context: an ephemeral one is
// deleted, and its reply carries the requested id.
void processAddCommand(ZnMegacoContext* context, ZnMegacoTerm* term, const ZnMegacoCommand* command,
                       ZnMegacoCommandReply* reply);
void processModifyCommand(ZnMegacoContext* context, ZnMegacoTerm* term, const ZnMegacoCommand* command,
                          ZnMegacoCommandReply* reply);
void processSubtractCommand(ZnMegacoContext* context, ZnMegacoTerm* term, const ZnMegacoCommand* command,
                            ZnMegacoCommandReply* reply);
// Locks the source context's mutex before the termination, and deletes a source call context left
// with no terminations.
void processMoveCommand(ZnMegacoContext* context, ZnMegacoTerm* term, const ZnMegacoCommand* command,
                        ZnMegacoCommandReply* reply);
void processAuditValueCommand(ZnMegacoContext* context, ZnMegacoTerm* term, const ZnMegacoCommand* command,
                              ZnMegacoCommandReply* reply);
void processAuditCapCommand(ZnMegacoContext* context, ZnMegacoTerm* term, const ZnMegacoCommand* command,
                            ZnMegacoCommandReply* reply);
// Root goes to the manager; other terminations have both their own state and their line put out of
// service or in service.
void processServiceChangeCommand(ZnMegacoContext* context, ZnMegacoTerm* term, const ZnMegacoCommand* command,
                                 ZnMegacoCommandReply* reply);

#endif
