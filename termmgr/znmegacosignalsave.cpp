/*
 * Takes a snapshot of a termination's single signals and running signal lists when constructed,
 * and can later make the line play that snapshot again. putBack stops the single signals and lists
 * not in the snapshot, restarts the snapshot's signals that no longer play, and restarts its
 * lists. It holds every completion meanwhile in a ZnMegacoCompletionsHeld that is never told. That
 * holder registers itself on the termination, collects completions in order, and either tells them
 * or drops them with itself.
 */
#include "termmgr/znmegacosignalsave.h"

#include "termmgr/znmegacoterm.h"

ZnMegacoSignalsPlaying::ZnMegacoSignalsPlaying(ZnMegacoTerm* term) : term_(term)
{
    znMegacoSignalsDescriptorConstructA(&singles_, term->allocator);
    znMegacoSignalsDescriptorConstructA(&lists_, term->allocator);
    _ZnListZnMegacoCurSignal* list = &term->currentSignals;
    for (auto* n = _ZnListZnMegacoCurSignalBegin(list); n != _ZnListZnMegacoCurSignalEnd(list); n = n->next) {
        znMegacoSignalsDescriptorAddSignal(&singles_, &n->element.signal);
    }
    _ZnListZnMegacoCurSignalList* lists = &term->currentSignalLists;
    for (auto* n = _ZnListZnMegacoCurSignalListBegin(lists); n != _ZnListZnMegacoCurSignalListEnd(lists);
         n = n->next) {
        // Lists still in the NEW state are left out of the snapshot; only running ones are put
        // back.
        if (n->element.state == ZN_MEGACO_SIGNAL_LIST_RUNNING) {
            znMegacoSignalsDescriptorAddSignalList(&lists_, &n->element.list);
        }
    }
}

ZnMegacoSignalsPlaying::~ZnMegacoSignalsPlaying()
{
    znMegacoSignalsDescriptorDestruct(&lists_);
    znMegacoSignalsDescriptorDestruct(&singles_);
}

void ZnMegacoSignalsPlaying::putBack()
{
    // What starts again was told when it first played (a list's brief
    // signals before the one it had reached): nothing of the put-back is.
    ZnMegacoCompletionsHeld untold(term_);
    ZnMdmError error;
    _ZnListZnMegacoCurSignal* list = &term_->currentSignals;
    // A single signal absent from the snapshot was started by the command: it is stopped with
    // reason 0, and stopCurSignal moves the cursor itself.
    for (auto* n = _ZnListZnMegacoCurSignalBegin(list); n != _ZnListZnMegacoCurSignalEnd(list);) {
        if (found(&n->element)) {
            n = n->next;
        } else {
            stopCurSignal(term_, &n, 0, &error);
        }
    }
    // Running lists whose id lists_ does not hold are stopped; snapshot lists that still run are
    // left as they are.
    znMegacoTermStopSignalLists(term_, &lists_, 0, nullptr);
    ZnMegacoSignalsDescriptor again;
    znMegacoSignalsDescriptorConstructA(&again, term_->allocator);
    for (uint32_t i = 0; i < znMegacoSignalsDescriptorGetNumSignals(&singles_); ++i) {
        ZnMegacoCurSignal stopped;
        stopped.signal = *znMegacoSignalsDescriptorGetSignal(&singles_, i);
        // A snapshot signal still playing (same package item on the same stream) stays as it is;
        // the others, which the command stopped, start anew from their beginning.
        if (!playsNow(&stopped)) {
            znMegacoSignalsDescriptorAddSignal(&again, &stopped.signal);
        }
    }
    processNewSignals(term_, &again, nullptr);
    znMegacoSignalsDescriptorDestruct(&again);
    // Lists already running are skipped; the rest restart from their first signal.
    znMegacoTermStartSignalLists(term_, &lists_, nullptr);
}

bool ZnMegacoSignalsPlaying::found(const ZnMegacoCurSignal* current) const
{
    for (uint32_t i = 0; i < znMegacoSignalsDescriptorGetNumSignals(&singles_); ++i) {
        ZnMegacoCurSignal candidate;
        candidate.signal = *znMegacoSignalsDescriptorGetSignal(&singles_, i);
        // Only the signal field of candidate is set, which is all that equal compares.
        if (ZnMegacoCurSignalOps::equal(&candidate, current)) {
            return true;
        }
    }
    return false;
}

bool ZnMegacoSignalsPlaying::playsNow(const ZnMegacoCurSignal* stopped) const
{
    _ZnListZnMegacoCurSignal* list = &term_->currentSignals;
    for (auto* n = _ZnListZnMegacoCurSignalBegin(list); n != _ZnListZnMegacoCurSignalEnd(list); n = n->next) {
        if (ZnMegacoCurSignalOps::equal(&n->element, stopped)) {
            return true;
        }
    }
    return false;
}

ZnMegacoCompletionsHeld::ZnMegacoCompletionsHeld(ZnMegacoTerm* term) : term_(term)
{
    znMegacoSignalsDescriptorConstructA(&signals_, term->allocator);
    // The termination points at this holder until tell or destruction clears it.
    term->completionsHeld = this;
}

ZnMegacoCompletionsHeld::~ZnMegacoCompletionsHeld()
{
    term_->completionsHeld = nullptr;
    znMegacoSignalsDescriptorDestruct(&signals_);
}

void ZnMegacoCompletionsHeld::hold(const ZnMegacoSignal* signal, uint32_t listId, uint32_t reason)
{
    znMegacoSignalsDescriptorAddSignal(&signals_, signal);
    listAndReason_.emplace_back(listId, reason);
}

void ZnMegacoCompletionsHeld::tell()
{
    // Detached first, so the events generated below find no holder on the termination.
    term_->completionsHeld = nullptr;
    for (uint32_t i = 0; i < listAndReason_.size(); ++i) {
        // hold appends to both containers together, so signal i pairs with listAndReason_[i].
        generateCompleteEvent(term_, znMegacoSignalsDescriptorGetSignal(&signals_, i), listAndReason_[i].first,
                              listAndReason_[i].second);
    }
    listAndReason_.clear();
}
