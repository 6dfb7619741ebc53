/*
 * Keeps a manager's map from package name to a counted package record, and fills each package with
 * event and signal maps plus Megaco descriptors listing what it offers. The definition calls add a
 * package once, then put each event or signal into its map and also into the matching audit
 * descriptor. Capability audits later only copy those descriptors into the caller's. Handlers are
 * attached afterwards by finding an event entry and writing its callback fields in place. Lookups
 * report misses through the error record, and digit-collection records sit in a list on the
 * manager that is searched by package name.
 */
#include "mdm/znmdmpackage.h"

#include <cstdio>
#include <cstring>

#include "mdm/znmdmtermmgr.h"

// Keys of the package, event and signal maps are ZnStrings compared by their
// characters only, so a lookup may pass a plain text in place of a key.
namespace {

// Succeeds (returns 1) only when the string copy returns a non-null result, so a failed copy
// reports failure to the map.
int keyCopy(void* key, const void* source, ZnAlloc* alloc)
{
    return znStringConstructCopy(static_cast<ZnString*>(key), static_cast<const ZnString*>(source), alloc) != nullptr;
}

void keyDestruct(void* key)
{
    znStringDestruct(static_cast<ZnString*>(key));
}

// Strict weak ordering by plain byte order of the characters, with no case folding; case folding
// is done by constructLowerKey before keys are stored.
int keyLess(const void* a, const void* b)
{
    return std::strcmp(*static_cast<const ZnString*>(a), *static_cast<const ZnString*>(b)) < 0;
}

int keyEqual(const void* a, const void* b)
{
    return std::strcmp(*static_cast<const ZnString*>(a), *static_cast<const ZnString*>(b)) == 0;
}

// Map values of the event and signal maps are plain structs of callbacks or type and duration, so
// a byte copy is enough and destruction does nothing.
template <typename T>
int plainCopy(void* value, const void* source, ZnAlloc*)
{
    std::memcpy(value, source, sizeof(T));
    return 1;
}

void plainDestruct(void*, const ZnMapTypeInfo*) {}

// The map holds a counted reference: each stored copy of the pointer raises the package's count,
// so two map entries naming one package keep it alive until both are gone.
int packageRefCopy(void* value, const void* source, ZnAlloc*)
{
    ZnMdmPackage* package = *static_cast<ZnMdmPackage* const*>(source);
    ++package->refs;
    *static_cast<ZnMdmPackage**>(value) = package;
    return 1;
}

void packageDestruct(ZnMdmPackage* package);

// Drops one reference and frees the package with its own allocator only when the count reaches 0.
// A package whose count is already 0 must not reach here.
void packageRefDestruct(void* value, const ZnMapTypeInfo*)
{
    ZnMdmPackage* package = *static_cast<ZnMdmPackage**>(value);
    if (--package->refs == 0) {
        ZnAlloc* alloc = package->allocator;
        packageDestruct(package);
        znAllocDeallocate(alloc, sizeof(ZnMdmPackage), package);
    }
}

// Both maps are keyed by ZnString with byte-copied values; only packageMapType counts references
// in its values.
const ZnMapTypeInfo eventMapType = {sizeof(ZnString), sizeof(ZnMdmEventInfo), keyCopy, plainCopy<ZnMdmEventInfo>,
                                    keyDestruct,      plainDestruct,          keyLess, keyEqual};
const ZnMapTypeInfo signalMapType = {sizeof(ZnString), sizeof(ZnMdmSignalInfo), keyCopy, plainCopy<ZnMdmSignalInfo>,
                                     keyDestruct,      plainDestruct,           keyLess, keyEqual};
const ZnMapTypeInfo packageMapType = {sizeof(ZnString), sizeof(ZnMdmPackage*), keyCopy,  packageRefCopy,
                                      keyDestruct,      packageRefDestruct,    keyLess, keyEqual};

// A null text is looked up as "". The address of the char pointer stands in for a ZnString key,
// which the comparators accept. No case folding is done, so a text with upper-case letters misses
// the lower-case keys.
void* findByText(const ZnMap* map, const char* text)
{
    const char* key = text == nullptr ? "" : text;
    return znMapFind(map, &key);
}

// A stored key: the text in lower case.
void constructLowerKey(ZnString* key, const char* text, ZnAlloc* alloc)
{
    znStringConstructN(key, text, static_cast<uint32_t>(std::strlen(text)), alloc);
    znStringToLower(key);
}

// Builds every member over one allocator and leaves the count at 0; the count becomes 1 only when
// the package map copies the pointer in znMdmTermMgrAddPackage.
ZnMdmPackage* packageConstruct(ZnMdmPackage* package, ZnMdmTermMgr* manager, const char* name, ZnAlloc* alloc)
{
    package->manager = manager;
    constructLowerKey(&package->name, name, alloc);
    znMegacoParameterListConstructA(&package->parameters, alloc);
    znMegacoTerminationStateDescriptorConstructA(&package->properties, alloc);
    znMegacoStatisticsDescriptorConstructA(&package->statistics, alloc);
    znMegacoSignalsDescriptorConstructA(&package->auditSignals, alloc);
    znMegacoEventsDescriptorConstructA(&package->auditEvents, 0, alloc);
    znMapConstruct(&package->eventMap, alloc, &eventMapType);
    znMapConstruct(&package->signalMap, alloc, &signalMapType);
    package->allocator = alloc;
    package->refs = 0;
    return package;
}

// Tears the members down in the reverse order of packageConstruct; it does not free the record
// itself, which packageRefDestruct or the failure path of znMdmTermMgrAddPackage does.
void packageDestruct(ZnMdmPackage* package)
{
    znMapDestruct(&package->signalMap);
    znMapDestruct(&package->eventMap);
    znMegacoEventsDescriptorDestruct(&package->auditEvents);
    znMegacoSignalsDescriptorDestruct(&package->auditSignals);
    znMegacoStatisticsDescriptorDestruct(&package->statistics);
    znMegacoTerminationStateDescriptorDestruct(&package->properties);
    znMegacoParameterListDestruct(&package->parameters);
    znStringDestruct(&package->name);
}

// The package item "package/name" over the package's allocator.
struct Item {
    ZnMegacoPackageItem item;
    // Builds the item from the package's stored lower-case name and the given item text, so an
    // item for package "al" and name "of" reads "al/of".
    Item(const ZnMdmPackage* package, const char* name)
    {
        znMegacoPackageItemConstructA(&item, package->name, name, package->allocator);
    }
    ~Item() { znMegacoPackageItemDestruct(&item); }
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
};

} // namespace

// The manager's package map must be built with this type info so that stored package pointers are
// counted and freed with the map.
void znMdmPackageMapConstruct(ZnMap* map, ZnAlloc* alloc)
{
    znMapConstruct(map, alloc, &packageMapType);
}

// Adding an existing name, compared after case folding, returns the package already stored and
// builds nothing new.
ZnMdmPackage* znMdmTermMgrAddPackage(ZnMdmTermMgr* manager, const char* name)
{
    ZnMdmPackage* found = znMdmTermMgrGetPackage(manager, name);
    if (found != nullptr) {
        return found;
    }
    auto* package = static_cast<ZnMdmPackage*>(znAllocAllocate(manager->allocator, sizeof(ZnMdmPackage)));
    packageConstruct(package, manager, name, manager->allocator);
    // The key is the package's own lower-case name. On success the map's copy raises the count to
    // 1, and the returned pointer is read back from the stored value.
    auto** stored = static_cast<ZnMdmPackage**>(znMapSetValue(&manager->packages, &package->name, &package));
    // When the map refuses the entry, the count is still 0, so the package is torn down and freed
    // here directly instead of through packageRefDestruct.
    if (stored == nullptr) {
        packageDestruct(package);
        znAllocDeallocate(manager->allocator, sizeof(ZnMdmPackage), package);
        return nullptr;
    }
    return *stored;
}

void znMdmPackageDefineEvent(ZnMdmPackage* package, const char* eventId)
{
    ZnString key;
    constructLowerKey(&key, eventId, package->allocator);
    // A new event starts with both handlers null; the register calls fill them later by finding
    // this entry.
    const ZnMdmEventInfo info = {nullptr, nullptr};
    znMapSetValue(&package->eventMap, &key, &info);
    // The audit entry uses the lower-case key, so the audit descriptor and the map agree on the
    // event's spelling.
    Item name(package, key);
    ZnMegacoRequestedEvent event;
    znMegacoRequestedEventConstructA(&event, &name.item, package->allocator);
    znMegacoEventsDescriptorAddEvent(&package->auditEvents, &event);
    // The descriptor is given its own entry by AddEvent, so the local event is destroyed here
    // together with the key.
    znMegacoRequestedEventDestruct(&event);
    znStringDestruct(&key);
}

void znMdmPackageDefineSignal(ZnMdmPackage* package, const char* signalId, int32_t duration)
{
    ZnString key;
    constructLowerKey(&key, signalId, package->allocator);
    ZnMdmSignalInfo info;
    // The sign of the duration picks the type. With 0 the signal is on/off, with 180000 it is
    // timeout with 180000 kept, and with -1 it is brief with duration 0.
    if (duration == 0) {
        info = {ZN_MEGACOSIGNALTYPE_ONOFF, 0};
    } else if (duration > 0) {
        info = {ZN_MEGACOSIGNALTYPE_TIMEOUT, static_cast<uint32_t>(duration)};
    } else {
        info = {ZN_MEGACOSIGNALTYPE_BRIEF, 0};
    }
    znMapSetValue(&package->signalMap, &key, &info);
    Item name(package, key);
    ZnMegacoSignal signal;
    znMegacoSignalConstructA(&signal, &name.item, package->allocator);
    znMegacoSignalSetType(&signal, info.type);
    // The audit signal gets the stored duration divided by 10, so 180000 becomes 18000 and 635
    // becomes 63; the map keeps the undivided value.
    znMegacoSignalSetDuration(&signal, info.duration / 10);
    znMegacoSignalsDescriptorAddSignal(&package->auditSignals, &signal);
    znMegacoSignalDestruct(&signal);
    znStringDestruct(&key);
}

void znMdmPackageDefineParameter(ZnMdmPackage* package, const char* name, const ZnMegacoParameterValue* value)
{
    // Parameters, properties and statistics are stored only as descriptor entries under
    // "package/name", with no map of their own, and name keeps its case.
    Item item(package, name);
    znMegacoParameterListSet(&package->parameters, &item.item, value);
}

void znMdmPackageDefineProperty(ZnMdmPackage* package, const char* name, const ZnMegacoParameterValue* value)
{
    Item item(package, name);
    znMegacoTerminationStateDescriptorSetParameter(&package->properties, &item.item, value);
}

void znMdmPackageDefineStatistic(ZnMdmPackage* package, const char* name)
{
    Item item(package, name);
    // A statistic is defined with the empty text as its value.
    znMegacoStatisticsDescriptorSet(&package->statistics, &item.item, "");
}

void znMdmPackageDefineCodecItem(ZnMdmPackage* package, const ZnMdmPackageItemCodec* codec)
{
    // The copy keeps the caller's two procedures and default allocator. Its item is then rebuilt
    // over the shallow-copied one, so the caller's item is left alone.
    ZnMdmPackageItemCodec copy = *codec;
    // The package part of the item is replaced by this package's lower-case name; only the item
    // part is taken from the caller's codec.
    znMegacoPackageItemConstructA(&copy.item, package->name, znMegacoPackageItemGetItem(&codec->item),
                                  package->allocator);
    copy.allocator = package->manager->allocator;
    // The list's copy hook deep-copies the item, which lets the local item be destroyed right
    // after.
    _ZnListZnMdmPackageItemCodecPushBack(&package->manager->codecItems, &copy);
    znMegacoPackageItemDestruct(&copy.item);
}

// Linear search in insertion order. The first record whose item package equals the text byte for
// byte wins, and nullptr is returned when none does.
ZnMdmPackageItemCodec* znMdmTermMgrFindCodecItem(ZnMdmTermMgr* manager, const char* package)
{
    _ZnListZnMdmPackageItemCodec* items = &manager->codecItems;
    for (auto* n = _ZnListZnMdmPackageItemCodecBegin(items); n != _ZnListZnMdmPackageItemCodecEnd(items);
         n = n->next) {
        if (std::strcmp(znMegacoPackageItemGetPackage(&n->element.item), package) == 0) {
            return &n->element;
        }
    }
    return nullptr;
}

const char* znMdmPackageGetName(const ZnMdmPackage* package)
{
    return package->name;
}

// Writes into the map's stored value in place, so the handler is seen by every later event lookup.
// An eventId not found, compared as given, is ignored.
void znMdmPackageRegisterRequestEventCB(ZnMdmPackage* package, const char* eventId, ZnMdmRequestEventCB cb)
{
    auto* info = static_cast<ZnMdmEventInfo*>(findByText(&package->eventMap, eventId));
    if (info != nullptr) {
        info->requestCB = cb;
    }
}

void znMdmPackageRegisterEnableEventCB(ZnMdmPackage* package, const char* eventId, ZnMdmEnableEventCB cb)
{
    auto* info = static_cast<ZnMdmEventInfo*>(findByText(&package->eventMap, eventId));
    if (info != nullptr) {
        info->enableCB = cb;
    }
}

ZnMdmPackage* znMdmTermMgrGetPackage(ZnMdmTermMgr* manager, const char* name)
{
    ZnString key;
    // Unlike the other lookups, this one folds the text to lower case first, so "AL" finds "al". A
    // null name is looked up as "".
    constructLowerKey(&key, name == nullptr ? "" : name, manager->allocator);
    auto** found = static_cast<ZnMdmPackage**>(znMapFind(&manager->packages, &key));
    znStringDestruct(&key);
    return found == nullptr ? nullptr : *found;
}

// Compares the name as given, so it must already be lower case. On a miss it sets the
// unknown-package error and returns nullptr.
ZnMdmPackage* znMdmTermMgrGetPackageInfo(ZnMdmTermMgr* manager, const char* name, ZnMdmError* error)
{
    auto** found = static_cast<ZnMdmPackage**>(findByText(&manager->packages, name));
    if (found == nullptr) {
        znMdmErrorSet(error, ZN_MDM_ERR_UNKNOWN_PACKAGE, ZN_MDM_TEXT_UNKNOWN_PACKAGE);
        return nullptr;
    }
    return *found;
}

ZnMdmSignalInfo* znMdmTermMgrGetSignalInfo(ZnMdmTermMgr* manager, const ZnMegacoPackageItem* signal,
                                           ZnMdmError* error)
{
    // Resolves in two steps. A package miss returns at once with the error set by
    // znMdmTermMgrGetPackageInfo, and a signal miss sets the signal error and returns nullptr.
    ZnMdmPackage* package = znMdmTermMgrGetPackageInfo(manager, znMegacoPackageItemGetPackage(signal), error);
    if (package == nullptr) {
        return nullptr;
    }
    auto* info = static_cast<ZnMdmSignalInfo*>(findByText(&package->signalMap, znMegacoPackageItemGetItem(signal)));
    if (info == nullptr) {
        znMdmErrorSet(error, ZN_MDM_ERR_SIGNAL, ZN_MDM_TEXT_SIGNAL);
    }
    return info;
}

ZnMdmEventInfo* znMdmTermMgrGetEventInfo_(ZnMdmTermMgr* manager, const char* package, const char* eventId,
                                          ZnMdmError* error)
{
    auto** found = static_cast<ZnMdmPackage**>(findByText(&manager->packages, package));
    if (found == nullptr) {
        std::printf("[%s][%d] : pkgInfo null ---\n", "znMdmTermMgrGetEventInfo_", 2959);
        znMdmErrorSet(error, ZN_MDM_ERR_UNKNOWN_PACKAGE, ZN_MDM_TEXT_UNKNOWN_PACKAGE);
        return nullptr;
    }
    // The package was found, so a miss here can only be the event, reported with the event error
    // code.
    auto* info = static_cast<ZnMdmEventInfo*>(findByText(&(*found)->eventMap, eventId));
    if (info == nullptr) {
        znMdmErrorSet(error, ZN_MDM_ERR_EVENT, ZN_MDM_TEXT_EVENT);
    }
    return info;
}

// Appends every defined signal to the caller's descriptor in definition order; entries already in
// that descriptor are kept.
void znMdmPackageAuditSignals(const ZnMdmPackage* package, ZnMegacoSignalsDescriptor* signals)
{
    for (uint32_t i = 0; i < znMegacoSignalsDescriptorGetNumSignals(&package->auditSignals); ++i) {
        znMegacoSignalsDescriptorAddSignal(signals, znMegacoSignalsDescriptorGetSignal(&package->auditSignals, i));
    }
}

void znMdmPackageAuditEvents(const ZnMdmPackage* package, ZnMegacoEventsDescriptor* events)
{
    for (uint32_t i = 0; i < znMegacoEventsDescriptorGetNumEvents(&package->auditEvents); ++i) {
        znMegacoEventsDescriptorAddEvent(events, znMegacoEventsDescriptorGetEvent(&package->auditEvents, i));
    }
}

// The event buffer is filled from the same audit events as the events descriptor.
void znMdmPackageAuditEventBuffer(const ZnMdmPackage* package, ZnMegacoEventBufferDescriptor* buffer)
{
    for (uint32_t i = 0; i < znMegacoEventsDescriptorGetNumEvents(&package->auditEvents); ++i) {
        znMegacoEventBufferDescriptorAddEvent(buffer, znMegacoEventsDescriptorGetEvent(&package->auditEvents, i));
    }
}

void znMdmPackageAuditObservedEvents(const ZnMdmPackage* package, ZnMegacoObservedEventsDescriptor* observed)
{
    ZnAlloc* alloc = package->allocator;
    for (uint32_t i = 0; i < znMegacoEventsDescriptorGetNumEvents(&package->auditEvents); ++i) {
        const ZnMegacoRequestedEvent* event = znMegacoEventsDescriptorGetEvent(&package->auditEvents, i);
        // Each observed event carries a freshly built time stamp and copies of the requested
        // event's parameters.
        ZnMegacoTimeStamp none;
        znMegacoTimeStampConstruct(&none);
        ZnMegacoObservedEvent o;
        znMegacoObservedEventConstructA(&o, znMegacoEventGetName(event), &none, alloc);
        znMegacoParameterListCopy(znMegacoEventGetParameters(&o), znMegacoEventGetParameters(event));
        znMegacoObservedEventsDescriptorAddEvent(observed, &o);
        znMegacoObservedEventDestruct(&o);
    }
}

namespace {

int setStatistic(const ZnMegacoPackageItem* name, ZnMegacoParameterValue* value, void* data)
{
    // A statistic with no value text is set with "" instead.
    const char* text = znMegacoParameterValueGetValue(value);
    znMegacoStatisticsDescriptorSet(static_cast<ZnMegacoStatisticsDescriptor*>(data), name,
                                    text == nullptr ? "" : text);
    return 0;
}

int setProperty(const ZnMegacoPackageItem* name, ZnMegacoParameterValue* value, void* data)
{
    znMegacoTerminationStateDescriptorSetParameter(static_cast<ZnMegacoTerminationStateDescriptor*>(data), name,
                                                   value);
    return 0;
}

// Copies the value under the bare item name, dropping the package part, into the caller's
// parameter list.
int setByName(const ZnMegacoPackageItem* name, ZnMegacoParameterValue* value, void* data)
{
    znMegacoParameterListSetByName(static_cast<ZnMegacoParameterList*>(data), znMegacoPackageItemGetItem(name),
                                   value);
    return 0;
}

} // namespace

// Each stored statistic goes through setStatistic, which re-sets it in the caller's descriptor
// under the same package item.
void znMdmPackageAuditStatistics(const ZnMdmPackage* package, ZnMegacoStatisticsDescriptor* statistics)
{
    znMegacoParameterListForEach(znMegacoStatisticsDescriptorGetParameters(&package->statistics), setStatistic,
                                 statistics);
}

void znMdmPackageAuditProperties(const ZnMdmPackage* package, ZnMegacoTerminationStateDescriptor* state)
{
    znMegacoParameterListForEach(znMegacoTerminationStateDescriptorGetParameters(&package->properties), setProperty,
                                 state);
}

void znMdmPackageAuditParameters(const ZnMdmPackage* package, ZnMegacoParameterList* parameters)
{
    znMegacoParameterListForEach(&package->parameters, setByName, parameters);
}
