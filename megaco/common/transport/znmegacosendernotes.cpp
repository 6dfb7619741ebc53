/*
 * Remembers, under one mutex, up to ZN_MEGACO_SENDER_NOTES_MAX sender IPv4 addresses whose dropped
 * messages were already logged. Construct must come before any Warn, and Destruct after the last
 * one.
 */
#include "megaco/common/transport/znmegacosendernotes.h"

#include <cstdio>

#include "core/kernel/znlog.h"

ZnMegacoSenderNotes* znMegacoSenderNotesConstruct(ZnMegacoSenderNotes* notes)
{
    znMutexConstruct(&notes->mutex);
    notes->count = 0;
    return notes;
}

void znMegacoSenderNotesDestruct(ZnMegacoSenderNotes* notes)
{
    pthread_mutex_destroy(&notes->mutex);
}

void znMegacoSenderNotesWarn(ZnMegacoSenderNotes* notes, const ZnSocketAddr* sender, const char* why)
{
    ZnSocketAddr copy;
    znSocketAddrConstructCopy(&copy, sender);
    const uint32_t* address = znSocketAddrGetIpv4Addr(&copy);
    // A sender without an IPv4 address is recorded as 0, so all such senders share one slot and
    // get one warning between them.
    const uint32_t ipv4 = address != nullptr ? *address : 0;
    {
        ZnMutexLock lock(&notes->mutex);
        for (uint32_t i = 0; i < notes->count; ++i) {
            if (notes->ipv4[i] == ipv4) {
                return;
            }
        }
        // With the table full, a new sender is neither recorded nor logged.
        if (notes->count == ZN_MEGACO_SENDER_NOTES_MAX) {
            return;
        }
        notes->ipv4[notes->count++] = ipv4;
    }
    // The line is built after the lock is released; snprintf cuts it to fit the 160-byte buffer.
    char text[ZN_SOCKETADDR_TEXT_SIZE + 1];
    znSocketAddrToStringWithPort(sender, text);
    char line[160];
    std::snprintf(line, sizeof line, "messages from %s dropped: %s", text, why);
    if (ZnLog* log = znLogDefault(); log != nullptr) {
        znLogPrint(log, ZN_LOG_WARNING, line);
    }
}
