#ifndef ZN_CORE_UTIL_ZNIDRANGE_H
#define ZN_CORE_UTIL_ZNIDRANGE_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znlist.h"

// An inclusive range of H.248 transaction ids, and the ordered set of such
// ranges that an entity still has to acknowledge.

struct ZnMegacoTransactionIdRange {
    uint32_t first;
    uint32_t last;
    friend bool operator==(const ZnMegacoTransactionIdRange&, const ZnMegacoTransactionIdRange&) = default;
};

// Exchanges two 32-bit words.
void znWordSwap(uint32_t* a, uint32_t* b);

ZnMegacoTransactionIdRange* znMegacoTransactionIdRangeConstruct(ZnMegacoTransactionIdRange* r, uint32_t first,
                                                                uint32_t last);
ZnMegacoTransactionIdRange* znMegacoTransactionIdRangeConstructCopy(ZnMegacoTransactionIdRange* r,
                                                                    const ZnMegacoTransactionIdRange* source);
void znMegacoTransactionIdRangeDestruct(ZnMegacoTransactionIdRange* r);
int znMegacoTransactionIdRangeEqual(const ZnMegacoTransactionIdRange* a, const ZnMegacoTransactionIdRange* b);
void znMegacoTransactionIdRangeSwap(ZnMegacoTransactionIdRange* a, ZnMegacoTransactionIdRange* b);

ZN_LIST_DECLARE(ZnMegacoTransactionIdRange, ZnMegacoTransactionIdRange, ZnPlainOps<ZnMegacoTransactionIdRange>)
ZN_LIST_DECLARE_ELEMENT_FORMS(ZnMegacoTransactionIdRange, ZnMegacoTransactionIdRange)
ZN_LIST_DECLARE_EQUAL(ZnMegacoTransactionIdRange)

// Ranges sorted by first id; no two overlap or touch.
typedef _ZnListZnMegacoTransactionIdRange ZnMegacoResponseAck;

ZnMegacoResponseAck* znMegacoResponseAckConstruct(ZnMegacoResponseAck* ack);
ZnMegacoResponseAck* znMegacoResponseAckConstructA(ZnMegacoResponseAck* ack, ZnAlloc* alloc);
// NULL when memory ran out (Copy then keeps the old ranges).
ZnMegacoResponseAck* znMegacoResponseAckConstructCopy(ZnMegacoResponseAck* ack, const ZnMegacoResponseAck* source,
                                                      ZnAlloc* alloc);
ZnMegacoResponseAck* znMegacoResponseAckCopy(ZnMegacoResponseAck* ack, const ZnMegacoResponseAck* source);
void znMegacoResponseAckDestruct(ZnMegacoResponseAck* ack);
void znMegacoResponseAckClear(ZnMegacoResponseAck* ack);
int znMegacoResponseAckIsEmpty(const ZnMegacoResponseAck* ack);
// 1, or 0 with the set unchanged when first > last or memory ran out.
int znMegacoResponseAckAddRange(ZnMegacoResponseAck* ack, uint32_t first, uint32_t last);
int znMegacoResponseAckAddId(ZnMegacoResponseAck* ack, uint32_t id);
// 1, or 0 when some range could not be added.
int znMegacoResponseAckAddAll(ZnMegacoResponseAck* ack, const ZnMegacoResponseAck* other);
void znMegacoResponseAckForEachId(const ZnMegacoResponseAck* ack, void (*callback)(uint32_t id, void* user),
                                  void* user);

#endif
