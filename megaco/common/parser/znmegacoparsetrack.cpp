#include "megaco/common/parser/znmegacoparsetrack.h"

void* znMegacoParserTrack(ZnMegacoParserControl* ctl, uint32_t size, void (*destroy)(void*))
{
    void* object = znAllocAllocate(ctl->alloc, size);
    znMegacoModelCheckAlloc(object, "znMegacoParserNew");
    const ZnMegacoTrackedValue record{object, destroy, size};
    const uint32_t before = _ZnListZnMegacoTrackedValueSize(&ctl->tracked);
    _ZnListZnMegacoTrackedValuePushFront(&ctl->tracked, &record);
    if (_ZnListZnMegacoTrackedValueSize(&ctl->tracked) != before + 1) {
        znAllocDeallocate(ctl->alloc, size, object);
        znMegacoModelCheckAlloc(nullptr, "znMegacoParserNew");
    }
    return object;
}

namespace {

void destroyRecord(ZnMegacoParserControl* ctl, const ZnMegacoTrackedValue* record)
{
    record->destroy(record->object);
    znAllocDeallocate(ctl->alloc, record->size, record->object);
}

} // namespace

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
}

void znMegacoParserTrackedReleaseAll(ZnMegacoParserControl* ctl)
{
    while (_ZnListZnMegacoTrackedValueSize(&ctl->tracked) != 0) {
        const ZnMegacoTrackedValue record = _ZnListZnMegacoTrackedValueBegin(&ctl->tracked)->element;
        _ZnListZnMegacoTrackedValuePopFront(&ctl->tracked);
        destroyRecord(ctl, &record);
    }
}
