#ifndef ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOSIGNALSAVE_H
#define ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOSIGNALSAVE_H

#include <cstdint>
#include <utility>
#include <vector>

#include "megaco/common/parser/znmegacoevents.h"
#include "termmgr/znmegacosignal.h"

// What a command found its termination playing, put back when a later step
// of it is refused, and the completions its Signals descriptor tells, held
// until that descriptor holds.

struct ZnMegacoTerm;

// The signals and running lists a command found, taken before its first
// change (going out of service stops them too). Put back when the device
// refuses a later step: the command is answered with an error and the line
// plays what it played. What the command started goes again telling
// nothing, as it never was; what it stopped starts anew from its beginning
// (a tone the device stopped cannot go on from where it was), a signal list
// from its first signal. Under the termination lock.
class ZnMegacoSignalsPlaying {
public:
    explicit ZnMegacoSignalsPlaying(ZnMegacoTerm* term);
    ~ZnMegacoSignalsPlaying();
    ZnMegacoSignalsPlaying(const ZnMegacoSignalsPlaying&) = delete;
    ZnMegacoSignalsPlaying& operator=(const ZnMegacoSignalsPlaying&) = delete;

    void putBack();

private:
    bool found(const ZnMegacoCurSignal* current) const;
    bool playsNow(const ZnMegacoCurSignal* stopped) const;

    ZnMegacoTerm* term_;
    ZnMegacoSignalsDescriptor singles_;
    ZnMegacoSignalsDescriptor lists_;
};

// The completions (g/sc) a Signals descriptor's stops and starts tell, held
// on the termination while the descriptor applies: told in order once it
// holds (tell), dropped with the object otherwise, so a refused descriptor,
// whose put-back plays the stopped signals again, reports none of them.
// Under the termination lock, which the timers and the class's completions
// also take: only the descriptor's own completions are held.
class ZnMegacoCompletionsHeld {
public:
    explicit ZnMegacoCompletionsHeld(ZnMegacoTerm* term);
    ~ZnMegacoCompletionsHeld();
    ZnMegacoCompletionsHeld(const ZnMegacoCompletionsHeld&) = delete;
    ZnMegacoCompletionsHeld& operator=(const ZnMegacoCompletionsHeld&) = delete;

    void hold(const ZnMegacoSignal* signal, uint32_t listId, uint32_t reason);
    void tell();

private:
    ZnMegacoTerm* term_;
    ZnMegacoSignalsDescriptor signals_;
    std::vector<std::pair<uint32_t, uint32_t>> listAndReason_;
};

#endif
