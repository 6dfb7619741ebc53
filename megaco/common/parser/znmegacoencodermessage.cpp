/*
 * Writes Megaco messages as text: the header, transactions, transaction replies, pending notices,
 * response acks and message-level errors. Transaction, reply and error writers open a
 * ZnMegacoEncodeScope with the compact flag first, so the tokens and separators written beneath
 * use that form. The header, pending and ack writers read the token and separator tables directly
 * instead. A transaction writes each action as "Context=id{...}" holding context properties, a
 * context audit request and commands. A reply writes each action reply with its context
 * properties, command replies and an optional error.
 */
#include "megaco/common/parser/znmegacoencoder.h"

#include "megaco/common/parser/znmegacoencodercommands.h"
#include "megaco/common/parser/znmegacoencoderdescriptors.h"
#include "megaco/common/parser/znmegacoencodervalues.h"

namespace {

// Indexed by bit number of the context audit mask: bit 0 Topology, bit 1 Emergency, bit 2
// Priority.
constexpr ZnMegacoToken kContextAuditTokens[] = {
    ZN_MEGACOTOKEN_TOPOLOGY,
    ZN_MEGACOTOKEN_EMERGENCY,
    ZN_MEGACOTOKEN_PRIORITY,
};

void writeContextProperties(ZnTextStream* ts, ZnMegacoParts* items, const ZnMegacoContextProperties* p)
{
    const ZnMegacoTopologyDescriptor* topology = znMegacoContextPropertiesGetTopology(p);
    // An empty topology is left out.
    if (znMegacoTopologyDescriptorGetSize(topology) > 0) {
        items->next();
        znMegacoEncodeTopologyDescriptor(ts, topology);
    }
    const int32_t priority = znMegacoContextPropertiesGetPriority(p);
    // -1 means no priority; any other negative fails after "Priority=" has been written.
    if (priority != -1) {
        items->next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_PRIORITY_EQ);
        if (priority < 0) {
            znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
            return;
        }
        znTextStreamWriteUint(ts, static_cast<uint32_t>(priority));
    }
    if (znMegacoContextPropertiesIsEmergency(p) != 0) {
        items->next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_EMERGENCY);
    }
}

void writeContextAudit(ZnTextStream* ts, ZnMegacoParts* items, uint32_t mask)
{
    // Only the low three bits count; higher bits are ignored. A mask of 5 in compact form writes
    // "CA{TP,PR}".
    if ((mask & 7u) == 0) {
        return;
    }
    items->next();
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_CONTEXT_AUDIT);
    znTextStreamPutChar(ts, '{');
    ZnMegacoParts names(ts, "", znMegacoSeparator(ts, ZN_MEGACOSEP_LIST));
    for (uint32_t bit = 0; bit < 3; ++bit) {
        if ((mask & (1u << bit)) != 0) {
            names.next();
            znMegacoWriteToken(ts, kContextAuditTokens[bit]);
        }
    }
    znTextStreamPutChar(ts, '}');
}

void writeContextOpen(ZnTextStream* ts, const ZnMegacoContextId* id)
{
    // The action separator is "\n\t" in long form and empty in compact form.
    znMegacoWriteSep(ts, ZN_MEGACOSEP_ACTION);
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_CONTEXT_EQ);
    znMegacoEncodeContextId(ts, id);
    znTextStreamPutChar(ts, '{');
}

void writeContextClose(ZnTextStream* ts)
{
    znMegacoWriteSep(ts, ZN_MEGACOSEP_ACTION);
    znTextStreamPutChar(ts, '}');
}

void writeAction(ZnTextStream* ts, const ZnMegacoAction* action)
{
    writeContextOpen(ts, znMegacoActionGetContextId(action));
    // The first item of the action gets the action-item separator and each later one the
    // between-items separator.
    ZnMegacoParts items(ts, znMegacoSeparator(ts, ZN_MEGACOSEP_ACTION_ITEM),
                        znMegacoSeparator(ts, ZN_MEGACOSEP_ACTION_NEXT));
    writeContextProperties(ts, &items, znMegacoActionGetContextProperties(action));
    writeContextAudit(ts, &items, znMegacoActionGetContextAudit(action));
    const uint32_t size = znMegacoActionGetCommandListSize(action);
    for (uint32_t i = 0; i < size; ++i) {
        items.next();
        znMegacoEncodeCommand(ts, znMegacoActionGetCommandListElem(action, i));
    }
    writeContextClose(ts);
}

// The command replies of the commands that ran come before the error that
// stopped the action: the controller learns what was done before the failure.
void writeActionReply(ZnTextStream* ts, const ZnMegacoActionReply* reply)
{
    writeContextOpen(ts, znMegacoActionReplyGetContextId(reply));
    ZnMegacoParts items(ts, znMegacoSeparator(ts, ZN_MEGACOSEP_ACTION_ITEM),
                        znMegacoSeparator(ts, ZN_MEGACOSEP_ACTION_NEXT));
    writeContextProperties(ts, &items, znMegacoActionReplyGetContextProperties(reply));
    // Each command reply and the error start a line of their own, after a
    // list separator when something came before them.
    bool first = !items.any();
    // Writes the list separator and then the action-item separator; the list separator is skipped
    // only before the first item. In long form that gives ", \n\t\t" between items; in compact
    // form, ",".
    auto startItem = [&]() {
        if (!first) {
            znMegacoWriteSep(ts, ZN_MEGACOSEP_LIST);
        }
        first = false;
        znMegacoWriteSep(ts, ZN_MEGACOSEP_ACTION_ITEM);
    };
    const uint32_t size = znMegacoActionReplyGetCommandReplyListSize(reply);
    for (uint32_t i = 0; i < size; ++i) {
        startItem();
        znMegacoEncodeCommandReply(ts, znMegacoActionReplyGetCommandReplyListElem(reply, i));
    }
    const ZnMegacoErrorDescriptor* error = znMegacoActionReplyGetError(reply);
    if (znMegacoErrorDescriptorIsSet(error)) {
        startItem();
        znMegacoEncodeErrorDescriptor(ts, error);
    }
    writeContextClose(ts);
}

} // namespace

void znMegacoMessageHeaderEncode(const ZnMegacoEntityAddress* mId, uint32_t version, ZnTextStream* ts,
                                 uint32_t compact)
{
    // No scope is opened here, so compact picks the spelling directly: "!/" or "MEGACO/", then the
    // version, a space and the mId.
    const ZnMegacoTokenForms& megaco = znMegacoTokens[ZN_MEGACOTOKEN_MEGACO];
    znTextStreamWriteStr(ts, compact != 0 ? megaco.compact : megaco.full);
    znTextStreamWriteUint(ts, version);
    znTextStreamPutChar(ts, ' ');
    znMegacoEncodeEntityAddress(ts, mId);
    znTextStreamPutChar(ts, '\n');
}

void znMegacoTransactionEncode(const ZnMegacoTransaction* t, ZnTextStream* ts, uint32_t compact)
{
    // Installs the chosen form for all writers called below while the transaction is written.
    ZnMegacoEncodeScope scope(ts, compact);
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_TRANSACTION);
    znTextStreamWriteUint(ts, znMegacoTransactionGetId(t));
    znTextStreamPutChar(ts, '{');
    const uint32_t size = znMegacoTransactionGetActionListSize(t);
    for (uint32_t i = 0; i < size; ++i) {
        // Actions are separated by the list separator only.
        if (i > 0) {
            znMegacoWriteSep(ts, ZN_MEGACOSEP_LIST);
        }
        writeAction(ts, znMegacoTransactionGetActionListElem(t, i));
    }
    znMegacoWriteSep(ts, ZN_MEGACOSEP_TRANSACTION_CLOSE);
    znTextStreamWriteStr(ts, "}\n");
}

void znMegacoTransactionReplyEncode(const ZnMegacoTransactionReply* r, ZnTextStream* ts, uint32_t compact)
{
    ZnMegacoEncodeScope scope(ts, compact);
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_REPLY);
    znTextStreamWriteUint(ts, znMegacoTransactionReplyGetId(r));
    znTextStreamPutChar(ts, '{');
    ZnMegacoParts parts(ts, "", znMegacoSeparator(ts, ZN_MEGACOSEP_LIST));
    // ImmAckRequired, when set, always comes first inside the braces.
    if (znMegacoTransactionReplyIsImmAckRequired(r) != 0) {
        parts.next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_IMM_ACK_REQUIRED);
    }
    const ZnMegacoErrorDescriptor* error = znMegacoTransactionReplyGetError(r);
    // A set error replaces the action replies: none of them is written then.
    if (znMegacoErrorDescriptorIsSet(error)) {
        parts.next();
        znMegacoEncodeErrorDescriptor(ts, error);
    } else {
        const uint32_t size = znMegacoTransactionReplyGetActionReplyListSize(r);
        for (uint32_t i = 0; i < size; ++i) {
            parts.next();
            writeActionReply(ts, znMegacoTransactionReplyGetActionReplyListElem(r, i));
        }
    }
    znMegacoWriteSep(ts, ZN_MEGACOSEP_TRANSACTION_CLOSE);
    znTextStreamWriteStr(ts, "}\n");
}

// For id 7 this writes "PN=7{}\n" in compact form or "Pending=7{}\n" in long form.
void znMegacoTransactionPendingEncode(uint32_t transactionId, ZnTextStream* ts, uint32_t compact)
{
    const ZnMegacoTokenForms& pending = znMegacoTokens[ZN_MEGACOTOKEN_PENDING];
    znTextStreamWriteStr(ts, compact != 0 ? pending.compact : pending.full);
    znTextStreamWriteUint(ts, transactionId);
    znTextStreamWriteStr(ts, "{}\n");
}

void znMegacoResponseAckEncode(const ZnMegacoResponseAck* ack, ZnTextStream* ts, uint32_t compact)
{
    // An empty ack writes nothing at all, not even the token.
    if (znMegacoResponseAckIsEmpty(ack)) {
        return;
    }
    const ZnMegacoTokenForms& token = znMegacoTokens[ZN_MEGACOTOKEN_RESPONSE_ACK];
    znTextStreamWriteStr(ts, compact != 0 ? token.compact : token.full);
    const char* separator = (compact != 0 ? znMegacoCompactSeparators : znMegacoLongSeparators)[ZN_MEGACOSEP_LIST];
    // Walks the list from first up to the end sentinel. A range with first below last is written
    // as "first-last", any other as first alone: ranges {3,3} and {5,8} in compact form give
    // "K{3,5-8}\n".
    for (const auto* node = ack->first; node != &ack->end; node = node->next) {
        if (node != ack->first) {
            znTextStreamWriteStr(ts, separator);
        }
        znTextStreamWriteUint(ts, node->element.first);
        if (node->element.first < node->element.last) {
            znTextStreamPutChar(ts, '-');
            znTextStreamWriteUint(ts, node->element.last);
        }
    }
    znTextStreamWriteStr(ts, "}\n");
}

void znMegacoMessageErrorEncode(const ZnMegacoErrorDescriptor* e, ZnTextStream* ts, uint32_t compact)
{
    // The scope lets the error writer pick the form; the newline ends the message line.
    ZnMegacoEncodeScope scope(ts, compact);
    znMegacoEncodeErrorDescriptor(ts, e);
    znTextStreamPutChar(ts, '\n');
}
