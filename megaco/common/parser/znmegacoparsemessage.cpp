/*
 * Reads a whole text-encoded message. message checks the header and reports the sender's mId, then
 * reads either one message-level error descriptor or transactions until the end of input. Requests
 * and replies descend through actions and commands. Each is appended to its parent's vector and
 * constructed before its body is parsed, so a failure part-way still leaves every child of a
 * parent constructed. All rules share the scanner in Ctl and return false as soon as anything
 * fails, which ends the parse. Every list loop repeats while nextOrClose returns true, and the
 * rule then returns the ok it set.
 */
#include "megaco/common/parser/znmegacoparsegrammar.h"
#include "megaco/common/parser/znmegacoparsetrack.h"

// The message rules of the grammar: header, body, transactions, actions,
// commands and replies. Each transaction is handed to its callback as soon as
// its closing brace has been read, then destroyed.
namespace znmegacoparse {

namespace {

// The keywords that may begin the second and later transactions of a message; the first one is
// read with Error admitted as well.
constexpr ZnMegacoKeywordSet kTransactions = znMegacoKeywords(
    {ZN_KW_TRANSACTION, ZN_KW_REPLY, ZN_KW_PENDING, ZN_KW_TRANSACTIONRESPONSEACK});

// Used by actionReply to tell a context property from a command reply, and by contextAudit to list
// what ContextAudit may name.
constexpr ZnMegacoKeywordSet kContextProperties =
    znMegacoKeywords({ZN_KW_TOPOLOGY, ZN_KW_PRIORITY, ZN_KW_EMERGENCY});

// The commands an actionRequest may hold, each optionally prefixed by "O-" and "W-".
constexpr ZnMegacoKeywordSet kCommandRequests =
    znMegacoKeywords({ZN_KW_ADD, ZN_KW_MOVE, ZN_KW_MODIFY, ZN_KW_SUBTRACT, ZN_KW_AUDITVALUE,
                      ZN_KW_AUDITCAPABILITY, ZN_KW_NOTIFY, ZN_KW_SERVICECHANGE});

constexpr ZnMegacoKeywordSet kAmmParameters =
    znMegacoKeywords({ZN_KW_MEDIA, ZN_KW_MODEM, ZN_KW_MUX, ZN_KW_EVENTS, ZN_KW_SIGNALS, ZN_KW_DIGITMAP,
                      ZN_KW_EVENTBUFFER, ZN_KW_AUDIT});

// The items of a reply's terminationAudit. For most of them, the character that follows decides
// between a returned descriptor and a bare audit item.
constexpr ZnMegacoKeywordSet kAuditReturns =
    znMegacoKeywords({ZN_KW_MEDIA, ZN_KW_MODEM, ZN_KW_MUX, ZN_KW_EVENTS, ZN_KW_SIGNALS, ZN_KW_DIGITMAP,
                      ZN_KW_OBSERVEDEVENTS, ZN_KW_EVENTBUFFER, ZN_KW_STATISTICS, ZN_KW_PACKAGES, ZN_KW_ERROR});

// The character after white space, without consuming it.
char peekAfterLwsp(const ZnMegacoScanner& s)
{
    // Looks past white space with a private pointer, so the scanner's position is untouched and
    // the keyword can still be read either way.
    const char* q = s.p;
    while (znMegacoIs(*q, ZN_CC_SPACE)) {
        ++q;
    }
    return *q;
}

// "{" after LWSP: consumes it and true; otherwise nothing more is consumed.
bool openIfPresent(ZnMegacoScanner& s, bool* ok)
{
    *ok = true;
    // There are three outcomes. No brace gives false with ok true, meaning there is nothing to
    // read. A brace that enter accepts gives true. A failed enter gives false with ok false.
    if (!s.peekOpen()) {
        return false;
    }
    *ok = s.enter();
    return *ok;
}

// A context property (Topology, Priority, Emergency) into props.
bool contextProperty(Ctl& c, ZnMegacoKeyword k, ZnMegacoContextProperties* props)
{
    ZnMegacoScanner& s = c.scan;
    switch (k) {
    case ZN_KW_TOPOLOGY: {
        // Cleared first, so a repeated Topology replaces the earlier one instead of adding to it.
        ZnMegacoTopologyDescriptor* t = znMegacoContextPropertiesGetTopology(props);
        znMegacoTopologyDescriptorClear(t);
        return topologyDescriptor(c, t);
    }
    case ZN_KW_PRIORITY: {
        uint32_t n = 0;
        // Priority is "=" followed by an integer from 0 to 65535, which fits the int32_t field
        // unchanged.
        if (!s.punct('=') || !s.bounded(65535, "Integer out of range", &n)) {
            return false;
        }
        znMegacoContextPropertiesSetPriority(props, static_cast<int32_t>(n));
        return true;
    }
    // Only Emergency reaches this case, because callers pass only Topology, Priority or Emergency,
    // and Emergency has no value.
    default:
        znMegacoContextPropertiesSetEmergency(props, 1);
        return true;
    }
}

bool contextAudit(Ctl& c, ZnMegacoAction* a)
{
    ZnMegacoScanner& s = c.scan;
    if (!s.open()) {
        return false;
    }
    // Topology is bit 1, Emergency bit 2 and Priority bit 4, and naming one twice sets the same
    // bit. Example: ContextAudit{Topology, Priority} gives 5. An empty or unknown item fails.
    uint32_t mask = 0;
    bool ok = true;
    do {
        switch (s.keyword(kContextProperties)) {
        case ZN_KW_TOPOLOGY:
            mask |= 1;
            break;
        case ZN_KW_EMERGENCY:
            mask |= 2;
            break;
        case ZN_KW_PRIORITY:
            mask |= 4;
            break;
        default:
            return s.unexpected();
        }
    } while (s.nextOrClose(&ok));
    znMegacoActionSetContextAudit(a, mask);
    return ok;
}

// The descriptors of an Add, Move or Modify, each read into the command's own.
bool ammParameters(Ctl& c, ZnMegacoCommand* cmd)
{
    ZnMegacoScanner& s = c.scan;
    bool ok = true;
    // Without "{", the command carries only its termination id and the parse succeeds.
    if (!openIfPresent(s, &ok)) {
        return ok;
    }
    ZnMegacoAmmPayload& amm = cmd->payload.amm;
    do {
        const ZnMegacoKeyword k = s.keyword(kAmmParameters);
        switch (k) {
        case ZN_KW_MEDIA:
            // Each descriptor is destroyed and constructed empty before it is read. A descriptor
            // written twice therefore keeps only its last occurrence, and the target stays whole
            // even when reading fails. Mux is passed as it stands because muxDescriptor constructs
            // it again once its type is read.
            znMegacoMediaDescriptorDestruct(&amm.media);
            znMegacoMediaDescriptorConstructA(&amm.media, c.alloc);
            if (!mediaDescriptor(c, &amm.media)) {
                return false;
            }
            break;
        case ZN_KW_MODEM:
            znMegacoModemDescriptorDestruct(&amm.modem);
            znMegacoModemDescriptorConstructA(&amm.modem, c.alloc);
            if (!modemDescriptor(c, &amm.modem)) {
                return false;
            }
            break;
        case ZN_KW_MUX:
            if (!muxDescriptor(c, &amm.mux)) {
                return false;
            }
            break;
        case ZN_KW_EVENTS:
            znMegacoEventsDescriptorDestruct(&amm.events);
            znMegacoEventsDescriptorConstructA(&amm.events, 0, c.alloc);
            if (!eventsDescriptor(c, &amm.events)) {
                return false;
            }
            break;
        case ZN_KW_SIGNALS:
            znMegacoSignalsDescriptorDestruct(&amm.signals);
            znMegacoSignalsDescriptorConstructA(&amm.signals, c.alloc);
            if (!signalsDescriptor(c, &amm.signals)) {
                return false;
            }
            break;
        case ZN_KW_DIGITMAP:
            znMegacoDigitMapDescriptorDestruct(&amm.digitMap);
            znMegacoDigitMapDescriptorConstructA(&amm.digitMap, c.alloc);
            if (!digitMapDescriptor(c, &amm.digitMap)) {
                return false;
            }
            break;
        case ZN_KW_EVENTBUFFER:
            znMegacoEventBufferDescriptorDestruct(&amm.eventBuffer);
            znMegacoEventBufferDescriptorConstructA(&amm.eventBuffer, c.alloc);
            if (!eventBufferDescriptor(c, &amm.eventBuffer)) {
                return false;
            }
            break;
        case ZN_KW_AUDIT: {
            uint32_t mask = 0;
            if (!auditDescriptor(c, &mask)) {
                return false;
            }
            // A later Audit replaces the mask instead of adding to it.
            amm.audit.mask = mask;
            break;
        }
        default:
            return s.unexpected();
        }
    } while (s.nextOrClose(&ok));
    return ok;
}

// ["O-"] ["W-"] commandRequest, appended to the action.
bool commandRequest(Ctl& c, ZnMegacoAction* a)
{
    ZnMegacoScanner& s = c.scan;
    uint32_t optional = 0;
    uint32_t wildcard = 0;
    // The prefixes are matched on raw characters at the current position. They must come directly
    // before the command name, "O-" before "W-", in either letter case.
    if ((*s.p == 'O' || *s.p == 'o') && s.p[1] == '-') {
        optional = 1;
        s.p += 2;
    }
    if ((*s.p == 'W' || *s.p == 'w') && s.p[1] == '-') {
        wildcard = 1;
        s.p += 2;
    }
    const ZnMegacoKeyword k = s.keyword(kCommandRequests);
    if (k == ZN_KW_NONE) {
        return s.unexpected();
    }
    std::string_view text;
    bool root = false;
    // The id is kept as text, and the command is appended only once everything needed to construct
    // it has been read, so a failure here adds nothing to the action.
    if (!s.punct('=') || !terminationIdText(c, &text, &root)) {
        return false;
    }
    uint32_t mask = 0;
    // Audit commands need their mask at construction, so their whole mandatory body is read here.
    if (k == ZN_KW_AUDITVALUE || k == ZN_KW_AUDITCAPABILITY) {
        if (!s.open() || !s.expectKeyword(ZN_KW_AUDIT) || !auditDescriptor(c, &mask) || !s.close()) {
            return false;
        }
    }
    // A local id is built from the text and destroyed once the command has been built from it.
    ZnMegacoTerminationId tid;
    constructTerminationId(c, &tid, text, root);
    ZnMegacoCommand* cmd = _ZnVectorZnMegacoCommandAllocBack(&a->commands);
    znMegacoModelCheckAlloc(cmd, "commandRequest");
    switch (k) {
    case ZN_KW_ADD:
        znMegacoAddCommandConstructA(cmd, &tid, c.alloc);
        break;
    case ZN_KW_MOVE:
        znMegacoMoveCommandConstructA(cmd, &tid, c.alloc);
        break;
    case ZN_KW_MODIFY:
        znMegacoModifyCommandConstructA(cmd, &tid, c.alloc);
        break;
    case ZN_KW_SUBTRACT:
        znMegacoSubtractCommandConstructA(cmd, &tid, c.alloc);
        break;
    case ZN_KW_AUDITVALUE:
    case ZN_KW_AUDITCAPABILITY: {
        ZnMegacoAuditDescriptor audit;
        znMegacoAuditDescriptorConstruct(&audit, mask);
        if (k == ZN_KW_AUDITVALUE) {
            znMegacoAuditValCommandConstructA(cmd, &tid, &audit, c.alloc);
        } else {
            znMegacoAuditCapCommandConstructA(cmd, &tid, &audit, c.alloc);
        }
        break;
    }
    case ZN_KW_NOTIFY: {
        // Notify and ServiceChange are constructed with empty placeholder descriptors, which are
        // destroyed right away. Their real descriptors are parsed further down, into the command's
        // own through its getters.
        ZnMegacoObservedEventsDescriptor none;
        znMegacoObservedEventsDescriptorConstructA(&none, 0, c.alloc);
        znMegacoNotifyCommandConstructA(cmd, &tid, &none, c.alloc);
        znMegacoObservedEventsDescriptorDestruct(&none);
        break;
    }
    default: {
        ZnMegacoServiceChangeDescriptor none;
        znMegacoServiceChangeDescriptorConstructA(&none, c.alloc);
        znMegacoServiceChangeCommandConstructA(cmd, &tid, &none, c.alloc);
        znMegacoServiceChangeDescriptorDestruct(&none);
        break;
    }
    }
    znMegacoTerminationIdDestruct(&tid);
    znMegacoCommandSetOptional(cmd, optional);
    znMegacoCommandSetWildcardResponse(cmd, wildcard);
    bool ok = true;
    // From here on the command is already in the action, so a failure leaves it constructed and
    // owned by the action.
    switch (k) {
    case ZN_KW_ADD:
    case ZN_KW_MOVE:
    case ZN_KW_MODIFY:
        return ammParameters(c, cmd);
    // Subtract's body is optional and may hold only an Audit descriptor.
    case ZN_KW_SUBTRACT:
        if (!openIfPresent(s, &ok)) {
            return ok;
        }
        if (!s.expectKeyword(ZN_KW_AUDIT) || !auditDescriptor(c, &mask)) {
            return false;
        }
        znMegacoSubtractCommandGetAudit(cmd)->mask = mask;
        return s.close();
    // Notify's body is required: ObservedEvents, then optionally "," and an Error descriptor.
    case ZN_KW_NOTIFY:
        if (!s.open() || !s.expectKeyword(ZN_KW_OBSERVEDEVENTS) ||
            !observedEventsDescriptor(c, znMegacoNotifyCommandGetObservedEvents(cmd))) {
            return false;
        }
        if (s.accept(',')) {
            if (!s.expectKeyword(ZN_KW_ERROR) || !errorDescriptor(c, znMegacoNotifyCommandGetError(cmd))) {
                return false;
            }
        }
        return s.close();
    case ZN_KW_SERVICECHANGE:
        return s.open() && s.expectKeyword(ZN_KW_SERVICES) &&
               serviceChangeDescriptor(c, znMegacoServiceChangeCommandGetServiceChange(cmd), false) && s.close();
    // AuditValue and AuditCapability read their body before construction, so nothing is left to
    // read.
    default:
        return true;
    }
}

// actionRequest, appended to the transaction.
bool actionRequest(Ctl& c, ZnMegacoTransaction* t)
{
    ZnMegacoScanner& s = c.scan;
    ZnMegacoContextId cid;
    // The context id is read and "{" consumed before the action is appended, so a bad header adds
    // no action.
    if (!s.expectKeyword(ZN_KW_CONTEXT) || !s.punct('=') || !contextId(c, &cid) || !s.open()) {
        return false;
    }
    ZnMegacoAction* a = _ZnVectorZnMegacoActionAllocBack(&t->actions);
    znMegacoModelCheckAlloc(a, "actionRequest");
    znMegacoActionConstructA(a, &cid, c.alloc);
    // Context properties, then a context audit, then commands.
    int phase = 0;
    bool ok = true;
    do {
        if (phase < 2) {
            const ZnMegacoKeyword k =
                s.keyword(phase == 0 ? znMegacoKeywords({ZN_KW_TOPOLOGY, ZN_KW_PRIORITY, ZN_KW_EMERGENCY,
                                                         ZN_KW_CONTEXTAUDIT})
                                     : znMegacoKeywords({ZN_KW_CONTEXTAUDIT}));
            if (k == ZN_KW_CONTEXTAUDIT) {
                if (!contextAudit(c, a)) {
                    return false;
                }
                phase = 2;
                continue;
            }
            if (k != ZN_KW_NONE) {
                if (!contextProperty(c, k, znMegacoActionGetContextProperties(a))) {
                    return false;
                }
                continue;
            }
        }
        phase = 3;
        if (!commandRequest(c, a)) {
            return false;
        }
    } while (s.nextOrClose(&ok));
    return ok;
}

bool transactionRequest(Ctl& c)
{
    ZnMegacoScanner& s = c.scan;
    uint32_t id = 0;
    // A request is "=", a TransactionID and "{", then one or more actions separated by ",".
    if (!s.punct('=') || !s.integer(&id) || !s.open()) {
        return false;
    }
    // Allocated through the parser so that it is tracked. An early false return leaves it tracked;
    // after a successful body, the callback gets it before it is released.
    ZnMegacoTransaction* t = znMegacoParserNew<ZnMegacoTransaction>(&c);
    znMegacoTransactionConstructWithIdA(t, id, c.alloc);
    bool ok = true;
    do {
        if (!actionRequest(c, t)) {
            return false;
        }
    } while (s.nextOrClose(&ok));
    if (!ok) {
        return false;
    }
    // The transaction is released as soon as the callback returns, so the callback must not keep
    // t.
    if (c.callbacks->onTransactionRequest != nullptr) {
        c.callbacks->onTransactionRequest(t, c.user);
    }
    znMegacoParserTrackedRelease(&c, t);
    return true;
}

// terminationAudit: returned descriptors and audit items of a reply.
bool terminationAudit(Ctl& c, ZnMegacoCommandReply* r)
{
    ZnMegacoScanner& s = c.scan;
    bool ok = true;
    do {
        // A keyword outside kAuditReturns, or no keyword, fails, so a reply whose "{" was consumed
        // must name at least one item.
        const ZnMegacoKeyword k = s.keyword(kAuditReturns);
        const char next = peekAfterLwsp(s);
        bool descriptor = false;
        // Example: Media{...} is a returned media descriptor, while a bare Media followed by ","
        // or "}" only sets the Media audit bit. Modem takes "=" or "[", DigitMap takes "=" or "{",
        // Mux, Events and ObservedEvents take "=", and Error is always a descriptor.
        switch (k) {
        case ZN_KW_MEDIA:
        case ZN_KW_SIGNALS:
        case ZN_KW_EVENTBUFFER:
        case ZN_KW_STATISTICS:
        case ZN_KW_PACKAGES:
            descriptor = next == '{';
            break;
        case ZN_KW_MODEM:
            descriptor = next == '=' || next == '[';
            break;
        case ZN_KW_DIGITMAP:
            descriptor = next == '=' || next == '{';
            break;
        case ZN_KW_MUX:
        case ZN_KW_EVENTS:
        case ZN_KW_OBSERVEDEVENTS:
            descriptor = next == '=';
            break;
        case ZN_KW_ERROR:
            descriptor = true;
            break;
        default:
            return s.unexpected();
        }
        if (!descriptor) {
            ZnMegacoAuditDescriptor* audit = znMegacoCommandReplyGetAuditDescriptor(r);
            // Audit items accumulate by OR, and continue still passes through nextOrClose.
            audit->mask |= auditItemBit(k);
            continue;
        }
        bool done = false;
        switch (k) {
        case ZN_KW_MEDIA: {
            ZnMegacoMediaDescriptor* m = znMegacoCommandReplyGetMedia(r);
            // Most targets are rebuilt empty, so a repeat replaces the earlier descriptor.
            // EventBuffer and Packages are cleared instead, and the others are passed to their
            // parsers as they stand.
            znMegacoMediaDescriptorDestruct(m);
            znMegacoMediaDescriptorConstructA(m, c.alloc);
            done = mediaDescriptor(c, m);
            break;
        }
        case ZN_KW_MODEM: {
            ZnMegacoModemDescriptor* m = znMegacoCommandReplyGetModem(r);
            znMegacoModemDescriptorDestruct(m);
            znMegacoModemDescriptorConstructA(m, c.alloc);
            done = modemDescriptor(c, m);
            break;
        }
        case ZN_KW_MUX:
            done = muxDescriptor(c, znMegacoCommandReplyGetMux(r));
            break;
        case ZN_KW_EVENTS: {
            ZnMegacoEventsDescriptor* e = znMegacoCommandReplyGetEvents(r);
            done = eventsDescriptor(c, e);
            break;
        }
        case ZN_KW_SIGNALS: {
            ZnMegacoSignalsDescriptor* sig = znMegacoCommandReplyGetSignals(r);
            znMegacoSignalsDescriptorDestruct(sig);
            znMegacoSignalsDescriptorConstructA(sig, c.alloc);
            done = signalsDescriptor(c, sig);
            break;
        }
        case ZN_KW_DIGITMAP: {
            ZnMegacoDigitMapDescriptor* d = znMegacoCommandReplyGetDigitMap(r);
            znMegacoDigitMapDescriptorDestruct(d);
            znMegacoDigitMapDescriptorConstructA(d, c.alloc);
            done = digitMapDescriptor(c, d);
            break;
        }
        case ZN_KW_OBSERVEDEVENTS:
            done = observedEventsDescriptor(c, znMegacoCommandReplyGetObservedEvents(r));
            break;
        case ZN_KW_EVENTBUFFER: {
            ZnMegacoEventBufferDescriptor* d = znMegacoCommandReplyGetEventBuffer(r);
            znMegacoEventBufferDescriptorClear(d);
            done = eventBufferDescriptor(c, d);
            break;
        }
        case ZN_KW_STATISTICS: {
            ZnMegacoStatisticsDescriptor* d = znMegacoCommandReplyGetStatistics(r);
            znMegacoStatisticsDescriptorDestruct(d);
            znMegacoStatisticsDescriptorConstructA(d, c.alloc);
            done = statisticsDescriptor(c, d);
            break;
        }
        case ZN_KW_PACKAGES: {
            ZnMegacoPackagesDescriptor* d = znMegacoCommandReplyGetPackages(r);
            znMegacoPackagesDescriptorClear(d);
            done = packagesDescriptor(c, d);
            break;
        }
        default:
            done = errorDescriptor(c, znMegacoCommandReplyGetError(r));
            break;
        }
        if (!done) {
            return false;
        }
    } while (s.nextOrClose(&ok));
    return ok;
}

ZnMegacoCommandReply* newCommandReply(ZnMegacoActionReply* ar)
{
    // The slot is appended unconstructed, and each caller constructs it immediately.
    ZnMegacoCommandReply* r = _ZnVectorZnMegacoCommandReplyAllocBack(&ar->commandReplies);
    znMegacoModelCheckAlloc(r, "commandReply");
    return r;
}

// One of serviceChangeReply, auditReply, ammsReply, notifyReply.
bool commandReply(Ctl& c, ZnMegacoKeyword k, ZnMegacoActionReply* ar)
{
    ZnMegacoScanner& s = c.scan;
    // Add is the starting value. Any keyword not listed keeps it, and from actionReply that can
    // only be Add.
    ZnMegacoCommandType type = ZN_MEGACOCOMMANDTYPE_ADD;
    switch (k) {
    case ZN_KW_MODIFY:
        type = ZN_MEGACOCOMMANDTYPE_MODIFY;
        break;
    case ZN_KW_SUBTRACT:
        type = ZN_MEGACOCOMMANDTYPE_SUBTRACT;
        break;
    case ZN_KW_MOVE:
        type = ZN_MEGACOCOMMANDTYPE_MOVE;
        break;
    case ZN_KW_AUDITVALUE:
        type = ZN_MEGACOCOMMANDTYPE_AUDITVAL;
        break;
    case ZN_KW_AUDITCAPABILITY:
        type = ZN_MEGACOCOMMANDTYPE_AUDITCAP;
        break;
    case ZN_KW_NOTIFY:
        type = ZN_MEGACOCOMMANDTYPE_NOTIFY;
        break;
    case ZN_KW_SERVICECHANGE:
        type = ZN_MEGACOCOMMANDTYPE_SVCCHANGE;
        break;
    default:
        break;
    }
    if (!s.punct('=')) {
        return false;
    }
    bool ok = true;
    // Only AuditValue and AuditCapability may be followed by "=Context", which makes the reply a
    // list of termination ids or a single error inside braces. Example: AuditValue=Context{t1, t2}
    // gives a term-list reply with two ids. Without Context, the same position is read as a
    // termination id.
    if ((type == ZN_MEGACOCOMMANDTYPE_AUDITVAL || type == ZN_MEGACOCOMMANDTYPE_AUDITCAP) &&
        s.keyword(znMegacoKeywords({ZN_KW_CONTEXT})) == ZN_KW_CONTEXT) {
        // contextTerminationAudit: a list of termination ids, or an error.
        if (!s.open()) {
            return false;
        }
        ZnMegacoCommandReply* r = newCommandReply(ar);
        znMegacoCommandReplyConstructTermListA(r, type, c.alloc);
        if (s.keyword(znMegacoKeywords({ZN_KW_ERROR})) == ZN_KW_ERROR) {
            return errorDescriptor(c, znMegacoCommandReplyGetError(r)) && s.close();
        }
        do {
            ZnMegacoTerminationId tid;
            // Each id is added to the reply and the local copy destroyed. A failure leaves the
            // reply constructed with the ids read so far.
            if (!terminationId(c, &tid)) {
                return false;
            }
            znMegacoCommandReplyAddTermination(r, &tid);
            znMegacoTerminationIdDestruct(&tid);
        } while (s.nextOrClose(&ok));
        return ok;
    }
    ZnMegacoTerminationId tid;
    // The id is read before the reply is appended, so a bad id adds no reply.
    if (!terminationId(c, &tid)) {
        return false;
    }
    ZnMegacoCommandReply* r = newCommandReply(ar);
    znMegacoCommandReplyConstructA(r, type, &tid, c.alloc);
    znMegacoTerminationIdDestruct(&tid);
    // Without "{", the reply is the termination id alone.
    if (!openIfPresent(s, &ok)) {
        return ok;
    }
    if (type == ZN_MEGACOCOMMANDTYPE_NOTIFY) {
        // A Notify reply body can hold only an Error descriptor.
        return s.expectKeyword(ZN_KW_ERROR) && errorDescriptor(c, znMegacoCommandReplyGetError(r)) && s.close();
    }
    if (type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE) {
        // A ServiceChange reply holds either an Error or a Services descriptor, read in its reply
        // form.
        switch (s.keyword(znMegacoKeywords({ZN_KW_ERROR, ZN_KW_SERVICES}))) {
        case ZN_KW_ERROR:
            return errorDescriptor(c, znMegacoCommandReplyGetError(r)) && s.close();
        case ZN_KW_SERVICES:
            return serviceChangeDescriptor(c, znMegacoCommandReplyGetServiceChange(r), true) && s.close();
        default:
            return s.unexpected();
        }
    }
    // The remaining types read returned descriptors and audit items, and terminationAudit consumes
    // the closing brace itself.
    return terminationAudit(c, r);
}

// actionReply after its Context keyword, appended to the transaction reply.
bool actionReply(Ctl& c, ZnMegacoTransactionReply* t)
{
    ZnMegacoScanner& s = c.scan;
    ZnMegacoContextId cid;
    // The context id and "{" come before the reply is appended, so a bad header adds nothing.
    if (!s.punct('=') || !contextId(c, &cid) || !s.open()) {
        return false;
    }
    ZnMegacoActionReply* ar = _ZnVectorZnMegacoActionReplyAllocBack(&t->actionReplies);
    znMegacoModelCheckAlloc(ar, "actionReply");
    znMegacoActionReplyConstructA(ar, &cid, c.alloc);
    // Context properties, then command replies, then at most an error.
    static constexpr ZnMegacoKeywordSet kFirst =
        znMegacoKeywords({ZN_KW_TOPOLOGY, ZN_KW_PRIORITY, ZN_KW_EMERGENCY, ZN_KW_ERROR, ZN_KW_ADD, ZN_KW_MOVE,
                          ZN_KW_MODIFY, ZN_KW_SUBTRACT, ZN_KW_AUDITVALUE, ZN_KW_AUDITCAPABILITY, ZN_KW_NOTIFY,
                          ZN_KW_SERVICECHANGE});
    static constexpr ZnMegacoKeywordSet kLater =
        znMegacoKeywords({ZN_KW_ERROR, ZN_KW_ADD, ZN_KW_MOVE, ZN_KW_MODIFY, ZN_KW_SUBTRACT, ZN_KW_AUDITVALUE,
                          ZN_KW_AUDITCAPABILITY, ZN_KW_NOTIFY, ZN_KW_SERVICECHANGE});
    // properties stays true only until the first command reply, so Topology, Priority or Emergency
    // after a command reply is rejected as unexpected.
    bool properties = true;
    bool ok = true;
    do {
        const ZnMegacoKeyword k = s.keyword(properties ? kFirst : kLater);
        if (k == ZN_KW_NONE) {
            return s.unexpected();
        }
        if (k == ZN_KW_ERROR) {
            // Error ends the action reply and must be followed directly by "}", so at most one
            // error appears and nothing comes after it.
            return errorDescriptor(c, znMegacoActionReplyGetError(ar)) && s.close();
        }
        if (kContextProperties.has(k)) {
            if (!contextProperty(c, k, znMegacoActionReplyGetContextProperties(ar))) {
                return false;
            }
            continue;
        }
        properties = false;
        if (!commandReply(c, k, ar)) {
            return false;
        }
    } while (s.nextOrClose(&ok));
    return ok;
}

bool transactionReply(Ctl& c)
{
    ZnMegacoScanner& s = c.scan;
    uint32_t id = 0;
    if (!s.punct('=') || !s.integer(&id) || !s.open()) {
        return false;
    }
    ZnMegacoTransactionReply* t = znMegacoParserNew<ZnMegacoTransactionReply>(&c);
    znMegacoTransactionReplyConstructA(t, id, c.alloc);
    // After "{" comes an optional ImmAckRequired followed by ",", then either an Error descriptor
    // or one or more Context action replies.
    ZnMegacoKeyword k = s.keyword(znMegacoKeywords({ZN_KW_IMMACKREQUIRED, ZN_KW_ERROR, ZN_KW_CONTEXT}));
    if (k == ZN_KW_IMMACKREQUIRED) {
        znMegacoTransactionReplySetImmAckRequired(t, 1);
        if (!s.punct(',')) {
            return false;
        }
        k = s.keyword(znMegacoKeywords({ZN_KW_ERROR, ZN_KW_CONTEXT}));
    }
    bool ok = true;
    if (k == ZN_KW_ERROR) {
        ok = errorDescriptor(c, znMegacoTransactionReplyGetError(t)) && s.close();
    } else if (k == ZN_KW_CONTEXT) {
        bool more = true;
        bool first = true;
        do {
            // The first Context was consumed by the keyword lookup above, so each later action
            // after "," must begin with Context.
            if (!first && !s.expectKeyword(ZN_KW_CONTEXT)) {
                return false;
            }
            first = false;
            if (!actionReply(c, t)) {
                return false;
            }
        } while (s.nextOrClose(&more));
        // more holds the outcome of the final close, as ok does in the other lists.
        ok = more;
    } else {
        return s.unexpected();
    }
    if (!ok) {
        return false;
    }
    // As with requests, t is released as soon as the callback returns.
    if (c.callbacks->onTransactionReply != nullptr) {
        c.callbacks->onTransactionReply(t, c.user);
    }
    znMegacoParserTrackedRelease(&c, t);
    return true;
}

bool transactionPending(Ctl& c)
{
    ZnMegacoScanner& s = c.scan;
    uint32_t id = 0;
    // Pending carries only its id and an empty body, so no object is built and the id alone goes
    // to the callback.
    if (!s.punct('=') || !s.integer(&id) || !s.open() || !s.close()) {
        return false;
    }
    if (c.callbacks->onTransactionPending != nullptr) {
        c.callbacks->onTransactionPending(id, c.user);
    }
    return true;
}

bool transactionResponseAck(Ctl& c)
{
    ZnMegacoScanner& s = c.scan;
    if (!s.open()) {
        return false;
    }
    bool ok = true;
    do {
        uint32_t first = 0;
        if (!s.integer(&first)) {
            return false;
        }
        uint32_t last = first;
        // A range is two integers joined by a "-" that must come right after the first, with no
        // white space allowed. Example: K{5, 7-9} reports (5, 5) and then (7, 9); 9-7 fails, while
        // 7-7 is accepted.
        if (*s.p == '-') {
            ++s.p;
            if (!s.integer(&last)) {
                return false;
            }
            if (first > last) {
                return s.semantic("Bad transaction ack range");
            }
        }
        // Ranges are reported one at a time as they are read, so ranges read before a later error
        // have already reached the callback.
        if (c.callbacks->onResponseAck != nullptr) {
            c.callbacks->onResponseAck(first, last, c.user);
        }
    } while (s.nextOrClose(&ok));
    return ok;
}

} // namespace

bool message(Ctl& c)
{
    ZnMegacoScanner& s = c.scan;
    s.skipLwsp();
    uint32_t version = 0;
    MidText m;
    // The header is the Megaco keyword or "!", then "/", a version from 0 to 99, a separator, the
    // mId and another separator.
    if (!s.expectKeyword(ZN_KW_MEGACO) || !s.expect('/') || !s.bounded(99, "Bad version number", &version) ||
        !s.sep() || !mid(c, &m) || !s.sep()) {
        return false;
    }
    // The mId is built only for the callback and released right after it. A missing callback
    // accepts any mId, and a return of 0 rejects the message.
    ZnMegacoEntityAddress* a = znMegacoParserNew<ZnMegacoEntityAddress>(&c);
    constructMid(c, a, m);
    const int accepted = c.callbacks->onMid != nullptr ? c.callbacks->onMid(a, version, c.user) : 1;
    znMegacoParserTrackedRelease(&c, a);
    if (accepted == 0) {
        return s.semantic("invalid entity");
    }
    ZnMegacoKeyword k = s.keyword(znMegacoKeywords({ZN_KW_ERROR, ZN_KW_TRANSACTION, ZN_KW_REPLY, ZN_KW_PENDING,
                                                    ZN_KW_TRANSACTIONRESPONSEACK}));
    if (k == ZN_KW_ERROR) {
        ZnMegacoErrorDescriptor* e = znMegacoParserNew<ZnMegacoErrorDescriptor>(&c);
        znMegacoErrorDescriptorConstructA(e, c.alloc);
        if (!errorDescriptor(c, e)) {
            return false;
        }
        // A message-level Error is the whole body, so the byte after it must be the terminating
        // NUL.
        if (*s.p != '\0') {
            return s.missing("eof");
        }
        if (c.callbacks->onMessageError != nullptr) {
            c.callbacks->onMessageError(e, c.user);
        }
        znMegacoParserTrackedRelease(&c, e);
        return true;
    }
    for (;;) {
        bool ok = false;
        switch (k) {
        case ZN_KW_TRANSACTION:
            ok = transactionRequest(c);
            break;
        case ZN_KW_REPLY:
            ok = transactionReply(c);
            break;
        case ZN_KW_PENDING:
            ok = transactionPending(c);
            break;
        case ZN_KW_TRANSACTIONRESPONSEACK:
            ok = transactionResponseAck(c);
            break;
        default:
            return s.unexpected();
        }
        if (!ok) {
            return false;
        }
        // After a transaction, the input may end exactly at a NUL. Anything else must start
        // another transaction, and a keyword outside kTransactions fails at the switch.
        if (*s.p == '\0') {
            return true;
        }
        k = s.keyword(kTransactions);
    }
}

} // namespace znmegacoparse
