#ifndef ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOCMD_H
#define ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOCMD_H

#include <cstdint>

#include "termmgr/znmegacocontext.h"
#include "megaco/common/parser/znmegacoobjects.h"
#include "megaco/common/parser/znmegacoreply.h"
#include "megaco/common/parser/znmegacotransaction.h"

// Executing the commands of one action against one context: finding or
// creating the terminations each command names, one command reply per
// termination, and the handlers of Add, Modify, Subtract, Move, AuditValue,
// AuditCapabilities and ServiceChange. The termination manager calls
// znMegacoContextProcessAction once per action and context, under its mutex.

// The action reply this context has appended to the transaction reply, by
// position (the reply's vector may grow while more replies are appended).
struct ZnMegacoActionReplySlot {
    int32_t index; // -1 until the first command reply is needed
};

// 0 when a command that is not optional failed and answered with its error
// (the later commands are not run), else 1; optional failures and, while
// allContexts is 1, a command that found nothing in this context without a
// word fail nothing. allContexts: 1 while an action on context "*" runs once
// per context.
// A context left without terminations (other than a null context) is deleted
// through the manager before this returns.
int znMegacoContextProcessAction(ZnMegacoContext* context, const ZnMegacoAction* action,
                                 ZnMegacoTransactionReply* transactionReply, uint32_t allContexts);
// 1 = go on with the next command, 0 = stop the action.
int znMegacoContextProcessCommand(ZnMegacoContext* context, const ZnMegacoCommand* command,
                                  ZnMegacoActionReplySlot* actionReplySlot,
                                  ZnMegacoTransactionReply* transactionReply, uint32_t allContexts);
// Runs the handler of the command's type; 1 when the reply carries no error.
int znMegacoContextRunCommand(ZnMegacoContext* context, ZnMegacoTerm* term, const ZnMegacoCommand* command,
                              ZnMegacoCommandReply* commandReply);
// Appends this context's action reply when the slot is empty; the reply.
ZnMegacoActionReply* znMegacoContextAddActionReply(ZnMegacoContext* context, ZnMegacoActionReplySlot* actionReplySlot,
                                                   ZnMegacoTransactionReply* transactionReply);
// Appends a reply skeleton built from the command, carrying the given id
// unless it is a termination-list reply. The pointer is good until the next
// reply is appended to actionReply.
ZnMegacoCommandReply* znMegacoContextAddCommandReply(ZnMegacoContext* context, const char* terminationIdText,
                                                     const ZnMegacoCommand* command, ZnMegacoActionReply* actionReply);
void znMegacoContextSetError(ZnMegacoContext* context, ZnMegacoCommandReply* commandReply, int32_t code,
                             const char* text);
// The action reply for context "*" with 431 "No TerminationID matched a
// wildcard", for an action on "*" that no context answered.
void znMegacoContextAddAllContextsError(ZnMegacoTransactionReply* transactionReply, ZnAlloc* alloc);

#endif
