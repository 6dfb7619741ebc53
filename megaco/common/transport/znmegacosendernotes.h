#ifndef ZN_MEGACO_COMMON_TRANSPORT_ZNMEGACOSENDERNOTES_H
#define ZN_MEGACO_COMMON_TRANSPORT_ZNMEGACOSENDERNOTES_H

#include <cstdint>

#include "core/kernel/znmutex.h"
#include "core/kernel/znsocketaddr.h"

// The sender addresses whose dropped messages were already logged: a peer
// that keeps sending gets one warning line, not one per message. As many
// addresses as fit are remembered; later ones are not logged at all.

constexpr uint32_t ZN_MEGACO_SENDER_NOTES_MAX = 64;

struct ZnMegacoSenderNotes {
    ZnMutex mutex;
    uint32_t count;
    uint32_t ipv4[ZN_MEGACO_SENDER_NOTES_MAX];
};

ZnMegacoSenderNotes* znMegacoSenderNotesConstruct(ZnMegacoSenderNotes* notes);
void znMegacoSenderNotesDestruct(ZnMegacoSenderNotes* notes);

// Logs "messages from ADDRESS:PORT dropped: why" as a warning the first time
// the sender's IPv4 address comes, when there is room to remember it.
void znMegacoSenderNotesWarn(ZnMegacoSenderNotes* notes, const ZnSocketAddr* sender, const char* why);

#endif
