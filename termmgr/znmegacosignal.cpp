#include "termmgr/znmegacosignal.h"

#include <cstdio>
#include <string>
#include <utility>

#include "mdm/znmdmmediastream.h"
#include "termmgr/znmegacofreshcopy.h"
#include "termmgr/znmegacosignalsave.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermerr.h"
#include "termmgr/znmegacotermmgr.h"

// Single signals of a termination: started through the term class, timed by
// long timers that run under the termination lock, stopped by a new Signals
// descriptor, a detected event or their time-out, and reported as g/sc where
// the controller asked for it.

bool ZnMegacoCurSignalOps::copyConstruct(ZnMegacoCurSignal* slot, const ZnMegacoCurSignal* source, ZnAlloc* alloc)
{
    slot->term = source->term;
    slot->timer = nullptr;
    slot->phase = source->phase;
    // The command's descriptor goes on its worker while the timer thread may
    // end this signal: they share no text.
    return znMegacoSignalConstructFresh(&slot->signal, &source->signal, alloc) != nullptr;
}

void ZnMegacoCurSignalOps::destruct(ZnMegacoCurSignal* s)
{
    znMegacoLongTimerCancel(s->timer);
    s->timer = nullptr;
    znMegacoSignalDestruct(&s->signal);
}

int ZnMegacoCurSignalOps::equal(const ZnMegacoCurSignal* a, const ZnMegacoCurSignal* b)
{
    return znMegacoPackageItemEqual(znMegacoEventGetName(&a->signal), znMegacoEventGetName(&b->signal)) &&
                   znMegacoEventGetStreamId(&a->signal) == znMegacoEventGetStreamId(&b->signal)
               ? 1
               : 0;
}

const char* znMegacoSignalReasonText(uint32_t reason)
{
    switch (reason) {
    case ZN_MEGACO_SIGNAL_REASON_TIMEOUT:
        return "TO";
    case ZN_MEGACO_SIGNAL_REASON_EVENT:
        return "EV";
    case ZN_MEGACO_SIGNAL_REASON_SIGDESCR:
        return "SD";
    default:
        return "NC";
    }
}

namespace {

ZnMdmMediaStream* signalStream(ZnMegacoTerm* term, const ZnMegacoSignal* signal)
{
    const uint32_t streamId = znMegacoEventGetStreamId(signal);
    return streamId == 0 ? nullptr : znMegacoTermGetStream(term, streamId);
}

ZnMdmSignal mdmSignal(ZnMegacoTerm* term, const ZnMegacoSignal* signal)
{
    return ZnMdmSignal{znMegacoPackageItemGetItem(znMegacoEventGetName(signal)),
                       znMegacoPackageItemGetPackage(znMegacoEventGetName(signal)), znMegacoEventGetParameters(signal),
                       signalStream(term, signal), 0, 0};
}

bool keptBy(const ZnMegacoSignalsDescriptor* signals, const ZnMegacoCurSignal* current)
{
    for (uint32_t i = 0; i < znMegacoSignalsDescriptorGetNumSignals(signals); ++i) {
        ZnMegacoCurSignal candidate;
        candidate.signal = *znMegacoSignalsDescriptorGetSignal(signals, i);
        if (znMegacoSignalGetKeepActive(&candidate.signal) && ZnMegacoCurSignalOps::equal(&candidate, current)) {
            return true;
        }
    }
    return false;
}

void signalTimedOut(ZnMegacoLongTimer*, void* datum);

void startTimer(ZnMegacoCurSignal* current, uint32_t ms)
{
    if (ms != 0) {
        ZnMegacoTerm* term = current->term;
        current->timer = znMegacoLongTimerStart(term->allocator, ms, current, signalTimedOut, &term->lock);
    }
}

// Time-out of a running single signal (timer thread, termination lock held).
void signalTimedOut(ZnMegacoLongTimer*, void* datum)
{
    auto* current = static_cast<ZnMegacoCurSignal*>(datum);
    ZnMegacoTerm* term = current->term;
    _ZnListZnMegacoCurSignal* list = &term->currentSignals;
    for (auto* n = _ZnListZnMegacoCurSignalBegin(list); n != _ZnListZnMegacoCurSignalEnd(list); n = n->next) {
        if (&n->element == current) {
            // The timer frees itself after this call.
            n->element.timer = nullptr;
            if (n->element.phase == ZN_MEGACO_CUR_SIGNAL_PLAYING ||
                n->element.phase == ZN_MEGACO_CUR_SIGNAL_PLAYING_RINGS) {
                znMegacoTermBriefPlayed(term, n);
                return;
            }
            ZnMdmError error;
            stopCurSignal(term, &n, ZN_MEGACO_SIGNAL_REASON_TIMEOUT, &error);
            return;
        }
    }
}

// The line's ring signal on the stream of signal (al/ri, with nothing else
// given).
void constructRing(ZnMegacoSignal* ring, const ZnMegacoSignal* signal, ZnAlloc* alloc)
{
    ZnMegacoPackageItem name;
    znMegacoPackageItemConstructA(&name, "al", "ri", alloc);
    znMegacoSignalConstructA(ring, &name, alloc);
    znMegacoPackageItemDestruct(&name);
    znMegacoEventSetStreamId(ring, znMegacoEventGetStreamId(signal));
}

bool ringsAlready(ZnMegacoTerm* term, const ZnMegacoCurSignal* ring)
{
    _ZnListZnMegacoCurSignal* list = &term->currentSignals;
    for (auto* n = _ZnListZnMegacoCurSignalBegin(list); n != _ZnListZnMegacoCurSignalEnd(list); n = n->next) {
        if (ZnMegacoCurSignalOps::equal(&n->element, ring)) {
            return true;
        }
    }
    return false;
}

// A complete brief signal's ring is the line's ring signal from now on: told
// complete, the brief signal is no current signal any more, and the ring it
// leaves is audited, kept and stopped as al/ri. The ring signal takes the
// line's ring before the brief signal lets go of it, so the line rings on
// throughout; where al/ri already rings the line, that ring is the one left.
// Its end tells no completion: nobody asked for this ring. The next entry.
_ZnListZnMegacoCurSignalNode* leaveRing(ZnMegacoTerm* term, _ZnListZnMegacoCurSignalNode* node)
{
    ZnMegacoCurSignal* current = &node->element;
    ZnMegacoCurSignal ring;
    ring.term = term;
    ring.timer = nullptr;
    ring.phase = ZN_MEGACO_CUR_SIGNAL_RINGING_ON;
    constructRing(&ring.signal, &current->signal, term->allocator);
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    bool rings = false;
    if (!ringsAlready(term, &ring) && term->mdmTerm.termClass != nullptr) {
        ZnMdmSignal call = mdmSignal(term, &ring.signal);
        rings = znMdmTermStartSignal(&term->mdmTerm, &call, &error) != 0;
    }
    znMegacoTermStopSignalOnClass(term, &current->signal, &error);
    _ZnListZnMegacoCurSignalNode* next = _ZnListZnMegacoCurSignalErase(&term->currentSignals, node);
    if (rings) {
        auto* kept = _ZnListZnMegacoCurSignalInsert(&term->currentSignals, next, &ring);
        if (kept != _ZnListZnMegacoCurSignalEnd(&term->currentSignals)) {
            startTimer(&kept->element, znMegacoTermRingMs(term));
        }
    }
    znMegacoSignalDestruct(&ring.signal);
    return next;
}

} // namespace

_ZnListZnMegacoCurSignalNode* znMegacoTermBriefPlayed(ZnMegacoTerm* term, _ZnListZnMegacoCurSignalNode* node)
{
    ZnMegacoCurSignal* current = &node->element;
    znMegacoLongTimerCancel(current->timer);
    current->timer = nullptr;
    generateCompleteEvent(term, &current->signal, 0, ZN_MEGACO_SIGNAL_REASON_TIMEOUT);
    if (current->phase != ZN_MEGACO_CUR_SIGNAL_PLAYING_RINGS) {
        return _ZnListZnMegacoCurSignalErase(&term->currentSignals, node);
    }
    return leaveRing(term, node);
}

uint32_t znMegacoTermRingMs(ZnMegacoTerm* term)
{
    ZnMegacoTermMgr* manager = znMegacoTermGetManager(term);
    if (manager == nullptr || manager->mdmTermMgr == nullptr) {
        return 0;
    }
    ZnMegacoPackageItem ring;
    znMegacoPackageItemConstructA(&ring, "al", "ri", term->allocator);
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    const ZnMdmSignalInfo* info = znMdmTermMgrGetSignalInfo(manager->mdmTermMgr, &ring, &error);
    znMegacoPackageItemDestruct(&ring);
    return info != nullptr ? info->duration : 0;
}

int znMegacoTermProcessSignals(ZnMegacoTerm* term, const ZnMegacoSignalsDescriptor* signals,
                               ZnMegacoCommandReply* reply)
{
    if (signals == nullptr || !znMegacoSignalsDescriptorIsSet(signals)) {
        return 1;
    }
    ZnMutexLock lock(&term->lock);
    if (!znMegacoTermReplyIsOk(reply)) {
        return 1;
    }
    ZnMegacoCompletionsHeld completions(term);
    // Nothing starts on a line whose old signals may still play.
    const int singles = znMegacoTermStopUnkeptSignals(term, signals, reply);
    const int lists = znMegacoTermStopSignalLists(term, signals, ZN_MEGACO_SIGNAL_REASON_SIGDESCR, reply);
    int result = singles && lists && znMegacoTermReplyIsOk(reply) ? processNewSignals(term, signals, reply) : 0;
    if (result && znMegacoTermReplyIsOk(reply)) {
        result = znMegacoTermStartSignalLists(term, signals, reply);
    }
    // A refused command's put-back plays again what this stopped: nothing
    // of it is told. Without a command (embedded signals) nothing is put
    // back, and what stopped is told.
    if (result || reply == nullptr) {
        completions.tell();
    }
    return result;
}

int znMegacoTermStopUnkeptSignals(ZnMegacoTerm* term, const ZnMegacoSignalsDescriptor* signals,
                                  ZnMegacoCommandReply* reply)
{
    int result = 1;
    _ZnListZnMegacoCurSignal* list = &term->currentSignals;
    for (auto* n = _ZnListZnMegacoCurSignalBegin(list); n != _ZnListZnMegacoCurSignalEnd(list);) {
        if (keptBy(signals, &n->element)) {
            n = n->next;
            continue;
        }
        ZnMdmError error;
        if (znMegacoTermStopSignalOnClass(term, &n->element.signal, &error)) {
            endCurSignal(term, &n, ZN_MEGACO_SIGNAL_REASON_SIGDESCR);
            continue;
        }
        // The device plays it on: it stays the line's.
        result = 0;
        if (reply != nullptr) {
            znMegacoTermSetReplyMdmError(reply, &error, ZN_MDM_ERR_NOT_IMPLEMENTED, ZN_MDM_TEXT_NOT_IMPLEMENTED,
                                         term->allocator);
        }
        n = n->next;
    }
    return result;
}

namespace {

// The brief signals of the descriptor just started that were complete at
// once and leave the line ringing: they hand their ring over only now, so
// an al/ri of the same descriptor, wherever it stands, is the ring they
// leave. (Any other brief signal that leaves a ring runs on its timer.)
void handOverRings(ZnMegacoTerm* term)
{
    _ZnListZnMegacoCurSignal* list = &term->currentSignals;
    for (auto* n = _ZnListZnMegacoCurSignalBegin(list); n != _ZnListZnMegacoCurSignalEnd(list);) {
        if (n->element.phase == ZN_MEGACO_CUR_SIGNAL_PLAYING_RINGS && n->element.timer == nullptr) {
            n = znMegacoTermBriefPlayed(term, n);
        } else {
            n = n->next;
        }
    }
}

} // namespace

int processNewSignals(ZnMegacoTerm* term, const ZnMegacoSignalsDescriptor* signals, ZnMegacoCommandReply* reply)
{
    _ZnListZnMegacoCurSignal* list = &term->currentSignals;
    int result = 1;
    for (uint32_t i = 0; i < znMegacoSignalsDescriptorGetNumSignals(signals); ++i) {
        const ZnMegacoSignal* signal = znMegacoSignalsDescriptorGetSignal(signals, i);
        if (znMegacoSignalGetKeepActive(signal)) {
            continue;
        }
        ZnMegacoSignalStart started;
        if (!startSignal(term, signal, &started, reply)) {
            result = 0;
            break;
        }
        ZnMegacoCurSignal current;
        current.term = term;
        current.signal = *signal;
        current.timer = nullptr;
        current.phase = ZN_MEGACO_CUR_SIGNAL_RUNNING;
        if (started.type == ZN_MEGACOSIGNALTYPE_BRIEF) {
            // Once played, a brief signal is complete; one that plays for a
            // while, or leaves the line ringing, runs until then, and leaves
            // the ring to the line's ring signal.
            if (started.duration == 0 && !started.ringsOn) {
                generateCompleteEvent(term, signal, 0, ZN_MEGACO_SIGNAL_REASON_TIMEOUT);
                continue;
            }
            current.phase = started.ringsOn ? ZN_MEGACO_CUR_SIGNAL_PLAYING_RINGS : ZN_MEGACO_CUR_SIGNAL_PLAYING;
        }
        auto* node = _ZnListZnMegacoCurSignalPushFront(list, &current);
        if (node != _ZnListZnMegacoCurSignalEnd(list)) {
            startTimer(&node->element, started.duration);
        }
    }
    handOverRings(term);
    return result;
}

namespace {

// The signal as the package database knows it, for a termination whose
// class has its package; nullptr, with what the database said on error,
// otherwise.
const ZnMdmSignalInfo* signalInfo(ZnMegacoTerm* term, const ZnMegacoSignal* signal, ZnMdmError* error)
{
    znMdmErrorConstruct(error);
    const ZnMegacoPackageItem* name = znMegacoEventGetName(signal);
    ZnMegacoTermMgr* manager = znMegacoTermGetManager(term);
    ZnMdmTermMgr* mdm = manager == nullptr ? nullptr : manager->mdmTermMgr;
    if (term->mdmTerm.termClass == nullptr || mdm == nullptr ||
        !znMdmTermSupportsPackage(&term->mdmTerm, znMegacoPackageItemGetPackage(name))) {
        return nullptr;
    }
    return znMdmTermMgrGetSignalInfo(mdm, name, error);
}

int checkSignal(ZnMegacoTerm* term, const ZnMegacoSignal* signal, ZnMegacoCommandReply* reply)
{
    ZnMdmError error;
    if (signalInfo(term, signal, &error) != nullptr) {
        return 1;
    }
    znMegacoTermReportMdmError(term, &error, ZN_MDM_ERR_SIGNAL, ZN_MDM_TEXT_SIGNAL, reply);
    return 0;
}

} // namespace

int znMegacoTermCheckSignals(ZnMegacoTerm* term, const ZnMegacoSignalsDescriptor* signals,
                             ZnMegacoCommandReply* reply)
{
    if (signals == nullptr || !znMegacoSignalsDescriptorIsSet(signals)) {
        return 1;
    }
    ZnMutexLock lock(&term->lock);
    for (uint32_t i = 0; i < znMegacoSignalsDescriptorGetNumSignals(signals); ++i) {
        const ZnMegacoSignal* signal = znMegacoSignalsDescriptorGetSignal(signals, i);
        if (!znMegacoSignalGetKeepActive(signal) && !checkSignal(term, signal, reply)) {
            return 0;
        }
    }
    for (uint32_t i = 0; i < znMegacoSignalsDescriptorGetNumSignalLists(signals); ++i) {
        const ZnMegacoSignalList* list = znMegacoSignalsDescriptorGetSignalList(signals, i);
        for (uint32_t j = 0; j < znMegacoSignalListGetSize(list); ++j) {
            if (!checkSignal(term, znMegacoSignalListGetSignal(list, j), reply)) {
                return 0;
            }
        }
    }
    return 1;
}

int startSignal(ZnMegacoTerm* term, const ZnMegacoSignal* signal, ZnMegacoSignalStart* out,
                ZnMegacoCommandReply* reply)
{
    ZnMdmError error;
    const ZnMdmSignalInfo* info = signalInfo(term, signal, &error);
    int started = 0;
    if (info != nullptr) {
        out->type = znMegacoSignalGetType(signal) != 0 ? znMegacoSignalGetType(signal) : info->type;
        out->duration = 0;
        out->ringsOn = 0;
        if (out->type == ZN_MEGACOSIGNALTYPE_TIMEOUT) {
            out->duration =
                znMegacoSignalGetDuration(signal) != 0 ? znMegacoSignalGetDuration(signal) * 10 : info->duration;
        }
        ZnMdmSignal call = mdmSignal(term, signal);
        if (out->type == ZN_MEGACOSIGNALTYPE_BRIEF) {
            started = znMdmTermPlaySignal(&term->mdmTerm, &call, znMegacoSignalGetNotifyCompletion(signal) != 0 ? 1 : 0,
                                          &error);
            out->duration = call.playMs;
            out->ringsOn = call.ringsOn != 0 ? 1 : 0;
        } else {
            started = znMdmTermStartSignal(&term->mdmTerm, &call, &error);
        }
    }
    if (started) {
        return 1;
    }
    znMegacoTermReportMdmError(term, &error, ZN_MDM_ERR_SIGNAL, ZN_MDM_TEXT_SIGNAL, reply);
    return 0;
}

int znMegacoTermStopSignalOnClass(ZnMegacoTerm* term, const ZnMegacoSignal* signal, ZnMdmError* error)
{
    znMdmErrorConstruct(error);
    if (term->mdmTerm.termClass == nullptr) {
        return 0;
    }
    ZnMdmSignal call = mdmSignal(term, signal);
    return znMdmTermStopSignal(&term->mdmTerm, &call, error);
}

int stopCurSignal(ZnMegacoTerm* term, _ZnListZnMegacoCurSignalNode** cursor, uint32_t reason, ZnMdmError* error)
{
    const int result = znMegacoTermStopSignalOnClass(term, &(*cursor)->element.signal, error);
    endCurSignal(term, cursor, reason);
    return result;
}

void endCurSignal(ZnMegacoTerm* term, _ZnListZnMegacoCurSignalNode** cursor, uint32_t reason)
{
    ZnMegacoCurSignal* current = &(*cursor)->element;
    // The ring a brief signal left was asked of nobody: its end tells nothing.
    if (current->phase != ZN_MEGACO_CUR_SIGNAL_RINGING_ON) {
        generateCompleteEvent(term, &current->signal, 0, reason);
    }
    *cursor = _ZnListZnMegacoCurSignalErase(&term->currentSignals, *cursor);
}

void generateCompleteEvent(ZnMegacoTerm* term, const ZnMegacoSignal* signal, uint32_t listId, uint32_t reason)
{
    if ((znMegacoSignalGetNotifyCompletion(signal) & reason) == 0) {
        return;
    }
    if (term->completionsHeld != nullptr) {
        term->completionsHeld->hold(signal, listId, reason);
        return;
    }
    const ZnMegacoPackageItem* name = znMegacoEventGetName(signal);
    std::string sigId = std::string(znMegacoPackageItemGetPackage(name)) + "/";
    if (listId != 0) {
        sigId += std::to_string(listId) + "{" + znMegacoPackageItemGetPackage(name) + "/" +
                 znMegacoPackageItemGetItem(name) + "}";
    } else {
        sigId += znMegacoPackageItemGetItem(name);
    }
    // The parameters of an event are named without their package: the text
    // grammar has no "/" in a parameter name.
    ZnMegacoParameterList parameters;
    znMegacoParameterListConstructA(&parameters, term->allocator);
    const std::pair<const char*, std::string> items[] = {{"SigID", sigId}, {"Meth", znMegacoSignalReasonText(reason)}};
    for (const auto& [item, text] : items) {
        ZnMegacoPackageItem name;
        znMegacoPackageItemConstructA(&name, "", item, term->allocator);
        ZnMegacoParameterValue value;
        znMegacoParameterValueConstructA(&value, text.c_str(), term->allocator);
        znMegacoParameterListSet(&parameters, &name, &value);
        znMegacoParameterValueDestruct(&value);
        znMegacoPackageItemDestruct(&name);
    }
    znMdmTermProcessEvent(&term->mdmTerm, "g", "sc", signalStream(term, signal), &parameters);
    znMegacoParameterListDestruct(&parameters);
}

void znMegacoTermStopSignalsOnEvent(ZnMegacoTerm* term)
{
    ZnMutexLock lock(&term->lock);
    _ZnListZnMegacoCurSignal* list = &term->currentSignals;
    for (auto* n = _ZnListZnMegacoCurSignalBegin(list); n != _ZnListZnMegacoCurSignalEnd(list);) {
        ZnMdmError error;
        stopCurSignal(term, &n, ZN_MEGACO_SIGNAL_REASON_EVENT, &error);
    }
    znMegacoTermStopSignalLists(term, nullptr, ZN_MEGACO_SIGNAL_REASON_EVENT, nullptr);
}

void znMegacoTermStopAllSignals(ZnMegacoTerm* term)
{
    ZnMutexLock lock(&term->lock);
    _ZnListZnMegacoCurSignal* list = &term->currentSignals;
    ZnMdmError error;
    for (auto* n = _ZnListZnMegacoCurSignalBegin(list); n != _ZnListZnMegacoCurSignalEnd(list); n = n->next) {
        znMegacoTermStopSignalOnClass(term, &n->element.signal, &error);
    }
    _ZnListZnMegacoCurSignalClear(list);
    _ZnListZnMegacoCurSignalList* lists = &term->currentSignalLists;
    for (auto* n = _ZnListZnMegacoCurSignalListBegin(lists); n != _ZnListZnMegacoCurSignalListEnd(lists);
         n = n->next) {
        const ZnMegacoCurSignalList* l = &n->element;
        if (l->state == ZN_MEGACO_SIGNAL_LIST_RUNNING && l->next > 0) {
            znMegacoTermStopSignalOnClass(term, znMegacoSignalListGetSignal(&l->list, l->next - 1), &error);
        }
    }
    _ZnListZnMegacoCurSignalListClear(lists);
}

void znMegacoTermAuditSignals(ZnMegacoTerm* term, ZnMegacoSignalsDescriptor* signals)
{
    ZnMutexLock lock(&term->lock);
    _ZnListZnMegacoCurSignal* list = &term->currentSignals;
    // The audit reply goes on its worker while the timer thread may end the
    // signals: it takes copies that share no text with them.
    for (auto* n = _ZnListZnMegacoCurSignalBegin(list); n != _ZnListZnMegacoCurSignalEnd(list); n = n->next) {
        ZnMegacoSignal fresh;
        znMegacoSignalConstructFresh(&fresh, &n->element.signal, term->allocator);
        znMegacoSignalsDescriptorAddSignal(signals, &fresh);
        znMegacoSignalDestruct(&fresh);
    }
    _ZnListZnMegacoCurSignalList* lists = &term->currentSignalLists;
    for (auto* n = _ZnListZnMegacoCurSignalListBegin(lists); n != _ZnListZnMegacoCurSignalListEnd(lists);
         n = n->next) {
        ZnMegacoSignalList fresh;
        znMegacoSignalListConstructFresh(&fresh, &n->element.list, term->allocator);
        znMegacoSignalsDescriptorAddSignalList(signals, &fresh);
        znMegacoSignalListDestruct(&fresh);
    }
    znMegacoSignalsDescriptorMarkSet(signals);
}
