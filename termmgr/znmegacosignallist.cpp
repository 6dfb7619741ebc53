#include <cstdio>
#include <cstring>

#include "termmgr/znmegacofreshcopy.h"
#include "termmgr/znmegacosignal.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermerr.h"

// Signal lists run one signal at a time: brief signals are played at once
// and complete so, but for one that plays for a while, which holds the list
// for its play time; the first on/off or timeout signal holds the list; when
// it ends (its timer, or its class reports it complete) it is stopped and
// reported and the list goes on with the next one. Also the signal-completed
// operation the term classes report through.

bool ZnMegacoCurSignalListOps::copyConstruct(ZnMegacoCurSignalList* slot, const ZnMegacoCurSignalList* source,
                                             ZnAlloc* alloc)
{
    slot->term = source->term;
    slot->timer = nullptr;
    slot->next = source->next;
    slot->state = source->state;
    // Shares no text with the command's descriptor (see znmegacofreshcopy.h).
    return znMegacoSignalListConstructFresh(&slot->list, &source->list, alloc) != nullptr;
}

void ZnMegacoCurSignalListOps::destruct(ZnMegacoCurSignalList* l)
{
    znMegacoLongTimerCancel(l->timer);
    l->timer = nullptr;
    znMegacoSignalListDestruct(&l->list);
}

int ZnMegacoCurSignalListOps::equal(const ZnMegacoCurSignalList* a, const ZnMegacoCurSignalList* b)
{
    return znMegacoSignalListGetId(&a->list) == znMegacoSignalListGetId(&b->list) ? 1 : 0;
}

namespace {

enum RunResult { RUN_FAILED, RUN_WAITING, RUN_FINISHED };

RunResult runList(ZnMegacoTerm* term, ZnMegacoCurSignalList* list, ZnMegacoCommandReply* reply);

_ZnListZnMegacoCurSignalListNode* nodeOf(ZnMegacoTerm* term, const ZnMegacoCurSignalList* list)
{
    _ZnListZnMegacoCurSignalList* lists = &term->currentSignalLists;
    for (auto* n = _ZnListZnMegacoCurSignalListBegin(lists); n != _ZnListZnMegacoCurSignalListEnd(lists);
         n = n->next) {
        if (&n->element == list) {
            return n;
        }
    }
    return nullptr;
}

// The list's current signal: the one started last.
const ZnMegacoSignal* currentSignalOf(const ZnMegacoCurSignalList* list)
{
    return list->next == 0 ? nullptr : znMegacoSignalListGetSignal(&list->list, list->next - 1);
}

// The list's current signal has ended: it is stopped on the device (whose
// port takes no second tone while one plays), its completion reported where
// the controller asked for it, and the list goes on with its next signal;
// the list is removed when nothing of it is left running.
_ZnListZnMegacoCurSignalListNode* advance(ZnMegacoTerm* term, _ZnListZnMegacoCurSignalListNode* node,
                                          uint32_t reason)
{
    ZnMegacoCurSignalList* list = &node->element;
    znMegacoLongTimerCancel(list->timer);
    list->timer = nullptr;
    if (const ZnMegacoSignal* current = currentSignalOf(list)) {
        ZnMdmError error;
        znMegacoTermStopSignalOnClass(term, current, &error);
        generateCompleteEvent(term, current, znMegacoSignalListGetId(&list->list), reason);
    }
    if (runList(term, list, nullptr) == RUN_WAITING) {
        return node->next;
    }
    return _ZnListZnMegacoCurSignalListErase(&term->currentSignalLists, node);
}

// Timer thread, termination lock held.
void listSignalTimedOut(ZnMegacoLongTimer*, void* datum)
{
    auto* list = static_cast<ZnMegacoCurSignalList*>(datum);
    ZnMegacoTerm* term = list->term;
    auto* node = nodeOf(term, list);
    if (node == nullptr) {
        return;
    }
    list->timer = nullptr; // the timer frees itself after this call
    advance(term, node, ZN_MEGACO_SIGNAL_REASON_TIMEOUT);
}

// Whether a descriptor repeats the list's id: the list then runs on
// undisturbed, at the signal it had reached.
bool repeats(const ZnMegacoSignalsDescriptor* signals, const ZnMegacoCurSignalList* list)
{
    const uint32_t count = signals == nullptr ? 0 : znMegacoSignalsDescriptorGetNumSignalLists(signals);
    for (uint32_t i = 0; i < count; ++i) {
        if (znMegacoSignalListGetId(znMegacoSignalsDescriptorGetSignalList(signals, i)) ==
            znMegacoSignalListGetId(&list->list)) {
            return true;
        }
    }
    return false;
}

bool runningList(ZnMegacoTerm* term, uint32_t id)
{
    _ZnListZnMegacoCurSignalList* lists = &term->currentSignalLists;
    for (auto* n = _ZnListZnMegacoCurSignalListBegin(lists); n != _ZnListZnMegacoCurSignalListEnd(lists);
         n = n->next) {
        if (znMegacoSignalListGetId(&n->element.list) == id) {
            return true;
        }
    }
    return false;
}

RunResult runList(ZnMegacoTerm* term, ZnMegacoCurSignalList* list, ZnMegacoCommandReply* reply)
{
    list->state = ZN_MEGACO_SIGNAL_LIST_RUNNING;
    while (list->next < znMegacoSignalListGetSize(&list->list)) {
        const ZnMegacoSignal* signal = znMegacoSignalListGetSignal(&list->list, list->next);
        ++list->next;
        ZnMegacoSignalStart started;
        if (!startSignal(term, signal, &started, reply)) {
            std::printf("-- process signal list have error.");
            return RUN_FAILED;
        }
        // In a list the next signal takes the place of a ring a brief one
        // leaves: the list waits only for its play time, and a ring left
        // with none ends at once, as nothing of the list would stop it.
        if (started.type == ZN_MEGACOSIGNALTYPE_BRIEF && started.duration == 0) {
            if (started.ringsOn) {
                ZnMdmError error;
                znMegacoTermStopSignalOnClass(term, signal, &error);
            }
            generateCompleteEvent(term, signal, znMegacoSignalListGetId(&list->list), ZN_MEGACO_SIGNAL_REASON_TIMEOUT);
            continue;
        }
        if (started.type != ZN_MEGACOSIGNALTYPE_ONOFF && started.duration != 0) {
            list->timer =
                znMegacoLongTimerStart(term->allocator, started.duration, list, listSignalTimedOut, &term->lock);
        }
        return RUN_WAITING;
    }
    return RUN_FINISHED;
}

} // namespace

int znMegacoTermStopSignalLists(ZnMegacoTerm* term, const ZnMegacoSignalsDescriptor* signals, uint32_t reason,
                                ZnMegacoCommandReply* reply)
{
    ZnMutexLock lock(&term->lock);
    int result = 1;
    _ZnListZnMegacoCurSignalList* lists = &term->currentSignalLists;
    for (auto* n = _ZnListZnMegacoCurSignalListBegin(lists); n != _ZnListZnMegacoCurSignalListEnd(lists);) {
        ZnMegacoCurSignalList* list = &n->element;
        if (list->state != ZN_MEGACO_SIGNAL_LIST_RUNNING || repeats(signals, list)) {
            n = n->next;
            continue;
        }
        const ZnMegacoSignal* current = currentSignalOf(list);
        if (current != nullptr) {
            ZnMdmError error;
            if (term->mdmTerm.termClass != nullptr && !znMegacoTermStopSignalOnClass(term, current, &error)) {
                // The device plays it on: the list stays the line's.
                result = 0;
                if (reply != nullptr) {
                    znMegacoTermSetReplyMdmError(reply, &error, ZN_MDM_ERR_NOT_IMPLEMENTED,
                                                 ZN_MDM_TEXT_NOT_IMPLEMENTED, term->allocator);
                }
                n = n->next;
                continue;
            }
            generateCompleteEvent(term, current, znMegacoSignalListGetId(&list->list), reason);
        }
        n = _ZnListZnMegacoCurSignalListErase(lists, n);
    }
    return result;
}

int znMegacoTermStartSignalLists(ZnMegacoTerm* term, const ZnMegacoSignalsDescriptor* signals,
                                 ZnMegacoCommandReply* reply)
{
    ZnMutexLock lock(&term->lock);
    _ZnListZnMegacoCurSignalList* lists = &term->currentSignalLists;
    for (uint32_t i = 0; i < znMegacoSignalsDescriptorGetNumSignalLists(signals); ++i) {
        const ZnMegacoSignalList* requested = znMegacoSignalsDescriptorGetSignalList(signals, i);
        if (runningList(term, znMegacoSignalListGetId(requested))) {
            continue;
        }
        ZnMegacoCurSignalList fresh;
        fresh.term = term;
        fresh.list = *requested;
        fresh.timer = nullptr;
        fresh.next = 0;
        fresh.state = ZN_MEGACO_SIGNAL_LIST_NEW;
        auto* n = _ZnListZnMegacoCurSignalListPushBack(lists, &fresh);
        if (n == _ZnListZnMegacoCurSignalListEnd(lists)) {
            continue;
        }
        const RunResult result = runList(term, &n->element, reply);
        // One that could not start plays nothing: nothing is left of it to
        // audit, stop or report.
        if (result == RUN_FAILED) {
            _ZnListZnMegacoCurSignalListErase(lists, n);
            return 0;
        }
        if (result == RUN_FINISHED) {
            _ZnListZnMegacoCurSignalListErase(lists, n);
        }
    }
    return 1;
}

void znMegacoTermSignalCompleted(ZnMdmTerm* mdmTerm, const char* signalId, const char* package, void*,
                                 uint32_t kind)
{
    ZnMegacoTerm* term = znMegacoTermFromMdm(mdmTerm);
    if (term == nullptr) {
        return;
    }
    ZnMutexLock lock(&term->lock);
    ZnMegacoPackageItem name;
    znMegacoPackageItemConstructA(&name, package, signalId, term->allocator);
    // Read as the reason is given: a signal that is neither on/off nor
    // timeout by its own type and ended by kind 1 is "TO", anything else "NC".
    auto reasonOf = [kind](const ZnMegacoSignal* signal) {
        const ZnMegacoSignalType type = znMegacoSignalGetType(signal);
        return kind == ZN_MDM_SIGNAL_COMPLETED_TIMEOUT && type != ZN_MEGACOSIGNALTYPE_ONOFF &&
                       type != ZN_MEGACOSIGNALTYPE_TIMEOUT
                   ? ZN_MEGACO_SIGNAL_REASON_TIMEOUT
                   : ZN_MEGACO_SIGNAL_REASON_OTHER;
    };
    _ZnListZnMegacoCurSignal* signals = &term->currentSignals;
    for (auto* n = _ZnListZnMegacoCurSignalBegin(signals); n != _ZnListZnMegacoCurSignalEnd(signals);) {
        const ZnMegacoSignal* signal = &n->element.signal;
        if (znMegacoEventGetStreamId(signal) != 0 || !znMegacoPackageItemEqual(znMegacoEventGetName(signal), &name)) {
            n = n->next;
            continue;
        }
        // A brief signal still playing is complete, and the ring it leaves
        // runs on as al/ri; that ring, once it runs, tells no completion of
        // its own when it ends.
        switch (n->element.phase) {
        case ZN_MEGACO_CUR_SIGNAL_PLAYING:
        case ZN_MEGACO_CUR_SIGNAL_PLAYING_RINGS:
            n = znMegacoTermBriefPlayed(term, n);
            break;
        case ZN_MEGACO_CUR_SIGNAL_RINGING_ON:
            n = _ZnListZnMegacoCurSignalErase(signals, n);
            break;
        default:
            generateCompleteEvent(term, signal, 0, reasonOf(signal));
            n = _ZnListZnMegacoCurSignalErase(signals, n);
        }
    }
    _ZnListZnMegacoCurSignalList* lists = &term->currentSignalLists;
    for (auto* n = _ZnListZnMegacoCurSignalListBegin(lists); n != _ZnListZnMegacoCurSignalListEnd(lists);) {
        const ZnMegacoSignal* current = currentSignalOf(&n->element);
        if (current != nullptr && n->element.state == ZN_MEGACO_SIGNAL_LIST_RUNNING &&
            znMegacoEventGetStreamId(current) == 0 && znMegacoPackageItemEqual(znMegacoEventGetName(current), &name)) {
            n = advance(term, n, reasonOf(current));
        } else {
            n = n->next;
        }
    }
    znMegacoPackageItemDestruct(&name);
}
