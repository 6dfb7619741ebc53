/*
 * Keeps a record of each object allocated from the parse allocator, with its destroy function, so
 * the object can be freed alone or together with all the others. New records go into the fixed
 * inlineTracked array only while the overflow list is empty. After that they are pushed onto the
 * front of the list, so the list front is always the newest record and every list entry is newer
 * than every array entry. Release looks through the list first and then the array from the top.
 * Release-all drains the list front to back and then the array from its end, so objects are
 * destroyed newest first.
 */
#include "megaco/common/parser/znmegacoparsetrack.h"

namespace {

constexpr uint32_t kInline = sizeof(ZnMegacoParserControl::inlineTracked) / sizeof(ZnMegacoTrackedValue);

void destroyRecord(ZnMegacoParserControl* ctl, const ZnMegacoTrackedValue* record)
{
    // When arenaOwned is set the destroy function is skipped, and only the memory is handed back
    // to the allocator.
    if (!ctl->arenaOwned) {
        record->destroy(record->object);
    }
    znAllocDeallocate(ctl->alloc, record->size, record->object);
}

} // namespace

void* znMegacoParserTrack(ZnMegacoParserControl* ctl, uint32_t size, void (*destroy)(void*))
{
    void* object = znAllocAllocate(ctl->alloc, size);
    znMegacoModelCheckAlloc(object, "znMegacoParserNew");
    const ZnMegacoTrackedValue record{object, destroy, size};
    // In place only while the list is empty: every list entry is then newer
    // than every entry in place.
    if (ctl->inlineCount < kInline && _ZnListZnMegacoTrackedValueSize(&ctl->tracked) == 0) {
        ctl->inlineTracked[ctl->inlineCount++] = record;
        return object;
    }
    const uint32_t before = _ZnListZnMegacoTrackedValueSize(&ctl->tracked);
    _ZnListZnMegacoTrackedValuePushFront(&ctl->tracked, &record);
    // A failed push shows only as an unchanged size, so the object is freed first and then the
    // allocation check is made to fail with null.
    if (_ZnListZnMegacoTrackedValueSize(&ctl->tracked) != before + 1) {
        znAllocDeallocate(ctl->alloc, size, object);
        znMegacoModelCheckAlloc(nullptr, "znMegacoParserNew");
    }
    return object;
}

void znMegacoParserTrackedRelease(ZnMegacoParserControl* ctl, void* object)
{
    auto* end = _ZnListZnMegacoTrackedValueEnd(&ctl->tracked);
    for (auto* n = _ZnListZnMegacoTrackedValueBegin(&ctl->tracked); n != end; n = n->next) {
        if (n->element.object == object) {
            destroyRecord(ctl, &n->element);
            _ZnListZnMegacoTrackedValueErase(&ctl->tracked, n);
            return;
        }
    }
    // The array is searched from the top down, so the newest matching entry is removed. Entries
    // above it shift down one place, which keeps the array dense and in age order.
    for (uint32_t i = ctl->inlineCount; i > 0; --i) {
        if (ctl->inlineTracked[i - 1].object == object) {
            const ZnMegacoTrackedValue record = ctl->inlineTracked[i - 1];
            for (uint32_t j = i; j < ctl->inlineCount; ++j) {
                ctl->inlineTracked[j - 1] = ctl->inlineTracked[j];
            }
            --ctl->inlineCount;
            destroyRecord(ctl, &record);
            return;
        }
    }
}

void znMegacoParserTrackedReleaseAll(ZnMegacoParserControl* ctl)
{
    while (_ZnListZnMegacoTrackedValueSize(&ctl->tracked) != 0) {
        const ZnMegacoTrackedValue record = _ZnListZnMegacoTrackedValueBegin(&ctl->tracked)->element;
        _ZnListZnMegacoTrackedValuePopFront(&ctl->tracked);
        destroyRecord(ctl, &record);
    }
    while (ctl->inlineCount > 0) {
        const ZnMegacoTrackedValue record = ctl->inlineTracked[--ctl->inlineCount];
        destroyRecord(ctl, &record);
    }
}
