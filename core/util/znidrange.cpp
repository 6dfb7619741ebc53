/*
 * Keeps a set of transaction ids as inclusive ranges in a linked list sorted by first id. Each
 * added range is merged with every neighbour it overlaps or adjoins, so stored ranges never
 * overlap or touch. Ranges are plain two-word records with their own construct, copy, compare and
 * swap operations. Building, copying and clearing the set go to the list template, while adding
 * ranges and visiting ids walk the nodes here.
 */
#include "core/util/znidrange.h"

#include <algorithm>
#include <utility>

namespace {

using RangeList = _ZnListZnMegacoTransactionIdRangeImpl;
using RangeNode = _ZnListZnMegacoTransactionIdRangeNode;

// Overlapping or adjacent, in 64 bits so that a range ending at the largest id
// touches whatever follows it.
bool touches(const ZnMegacoTransactionIdRange& before, const ZnMegacoTransactionIdRange& after)
{
    // Callers pass the two in list order, so before.first <= after.first and this one test
    // decides: [1,3] and [4,9] touch since 3 + 1 >= 4, while [1,3] and [5,9] do not.
    return uint64_t{before.last} + 1 >= after.first;
}

} // namespace

void znWordSwap(uint32_t* a, uint32_t* b)
{
    std::swap(*a, *b);
}

ZnMegacoTransactionIdRange* znMegacoTransactionIdRangeConstruct(ZnMegacoTransactionIdRange* r, uint32_t first,
                                                                uint32_t last)
{
    r->first = first;
    r->last = last;
    return r;
}

ZnMegacoTransactionIdRange* znMegacoTransactionIdRangeConstructCopy(ZnMegacoTransactionIdRange* r,
                                                                    const ZnMegacoTransactionIdRange* source)
{
    *r = *source;
    return r;
}

void znMegacoTransactionIdRangeDestruct(ZnMegacoTransactionIdRange*) {}

int znMegacoTransactionIdRangeEqual(const ZnMegacoTransactionIdRange* a, const ZnMegacoTransactionIdRange* b)
{
    return *a == *b ? 1 : 0;
}

void znMegacoTransactionIdRangeSwap(ZnMegacoTransactionIdRange* a, ZnMegacoTransactionIdRange* b)
{
    znWordSwap(&a->first, &b->first);
    znWordSwap(&a->last, &b->last);
}

ZnMegacoResponseAck* znMegacoResponseAckConstruct(ZnMegacoResponseAck* ack)
{
    return RangeList::construct(ack, &znDefaultAlloc);
}

ZnMegacoResponseAck* znMegacoResponseAckConstructA(ZnMegacoResponseAck* ack, ZnAlloc* alloc)
{
    return RangeList::construct(ack, alloc);
}

ZnMegacoResponseAck* znMegacoResponseAckConstructCopy(ZnMegacoResponseAck* ack, const ZnMegacoResponseAck* source,
                                                      ZnAlloc* alloc)
{
    return RangeList::constructCopy(ack, source, alloc);
}

ZnMegacoResponseAck* znMegacoResponseAckCopy(ZnMegacoResponseAck* ack, const ZnMegacoResponseAck* source)
{
    return RangeList::copy(ack, source);
}

void znMegacoResponseAckDestruct(ZnMegacoResponseAck* ack)
{
    RangeList::clear(ack);
}

void znMegacoResponseAckClear(ZnMegacoResponseAck* ack)
{
    RangeList::clear(ack);
}

int znMegacoResponseAckIsEmpty(const ZnMegacoResponseAck* ack)
{
    return ack->size == 0 ? 1 : 0;
}

int znMegacoResponseAckAddRange(ZnMegacoResponseAck* ack, uint32_t first, uint32_t last)
{
    if (first > last) {
        return 0;
    }
    // Stops at the first range starting above first, so a new range lands after any range with the
    // same first id and the order by first id holds.
    RangeNode* position = ack->first;
    while (position != RangeList::end(ack) && position->element.first <= first) {
        position = position->next;
    }
    const ZnMegacoTransactionIdRange range{first, last};
    // The only step that allocates comes before any merging: when it fails the set is as it was,
    // and what follows only erases nodes, which cannot fail.
    RangeNode* current = RangeList::insert(ack, position, &range);
    if (current == RangeList::end(ack)) {
        return 0;
    }
    // Only the immediate predecessor can touch: every range before it ends at least two below its
    // first id, which is no more than the new first.
    RangeNode* before = current->prev;
    if (before != nullptr && touches(before->element, current->element)) {
        current->element.first = before->element.first;
        current->element.last = std::max(before->element.last, current->element.last);
        RangeList::erase(ack, before);
    }
    // Each touching successor absorbs current and current's node is erased, so current always
    // names the surviving node; with {[1,3],[10,12]} plus [4,9], the predecessor step gives [1,9]
    // and one pass here gives [1,12].
    for (RangeNode* next = current->next; next != RangeList::end(ack) && touches(current->element, next->element);
         next = current->next) {
        next->element.first = current->element.first;
        next->element.last = std::max(current->element.last, next->element.last);
        RangeList::erase(ack, current);
        current = next;
    }
    return 1;
}

int znMegacoResponseAckAddId(ZnMegacoResponseAck* ack, uint32_t id)
{
    return znMegacoResponseAckAddRange(ack, id, id);
}

int znMegacoResponseAckAddAll(ZnMegacoResponseAck* ack, const ZnMegacoResponseAck* other)
{
    // Adding a set to itself changes nothing, and walking other while its own nodes are merged
    // away would follow erased nodes.
    if (ack == other) {
        return 1;
    }
    int added = 1;
    for (const RangeNode* n = other->first; n != RangeList::end(other); n = n->next) {
        // A failed range does not stop the loop: the remaining ones are still added and only the
        // result records the failure.
        added &= znMegacoResponseAckAddRange(ack, n->element.first, n->element.last);
    }
    return added;
}

void znMegacoResponseAckForEachId(const ZnMegacoResponseAck* ack, void (*callback)(uint32_t id, void* user),
                                  void* user)
{
    for (const RangeNode* n = ack->first; n != RangeList::end(ack); n = n->next) {
        // A 64-bit counter lets a range that ends at the largest id stop instead of wrapping to
        // zero; each range calls back last - first + 1 times.
        for (uint64_t id = n->element.first; id <= n->element.last; ++id) {
            callback(static_cast<uint32_t>(id), user);
        }
    }
}
