/*
 * Answers AuditValue and AuditCapabilities for terminations. znMegacoTermAudit holds the
 * termination lock and puts a fresh copy of each descriptor the audit mask asks for into the
 * reply. The capability paths all go through auditClass. It refuses Packages and DigitMap with
 * 447, merges the class's media capabilities, and has each of the class's packages known to the
 * MDM manager add its properties, signals, event buffer, events, observed events and statistics.
 * znMegacoTermAuditCapClass audits each class once, znMegacoMdmAuditCapAll walks every class of
 * the manager and keeps each package once by name, and znMegacoTermAuditPackages appends the
 * termination's packages without repeats.
 */
#include <cstring>

#include "core/util/znstrutil.h"
#include "termmgr/znmegacoevent.h"
#include "termmgr/znmegacofreshcopy.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermerr.h"
#include "termmgr/znmegacotermmgr.h"

// AuditValue and AuditCapabilities of a termination.

namespace {

// The error a capabilities audit gets when its mask asks for Packages or DigitMap.
constexpr int32_t kIllegalDescriptor = 447;
constexpr const char* kIllegalDescriptorText = "Descriptor not legal in this command";

// The name is compared ignoring case and the version must match exactly, so the same package at
// another version counts as absent and is added as well.
bool hasPackage(const ZnMegacoPackagesDescriptor* packages, const char* name, int32_t version)
{
    const uint32_t n = znMegacoPackagesDescriptorGetSize(packages);
    for (uint32_t i = 0; i < n; ++i) {
        if (znStrcasecmp(znMegacoPackagesDescriptorGetPackageName(packages, i), name) == 0 &&
            znMegacoPackagesDescriptorGetPackageVersion(packages, i) == version) {
            return true;
        }
    }
    return false;
}

// The class's streams go into the reply's Media: Local and Remote appended
// and LocalControl merged stream by stream, streams the reply lacks added.
void mergeMediaCapabilities(const ZnMegacoMediaDescriptor* capabilities, ZnMegacoMediaDescriptor* replyMedia)
{
    // Streams are matched by position. If the reply holds 1 stream and the class offers 3, stream
    // 0 gets the class's Local, Remote and LocalControl added, and streams 1 and 2 are added
    // whole.
    const uint32_t have = znMegacoMediaDescriptorGetNumStreams(replyMedia);
    const uint32_t offered = znMegacoMediaDescriptorGetNumStreams(capabilities);
    // A reply with no streams yet takes a copy of the class's whole descriptor.
    if (have == 0) {
        znMegacoMediaDescriptorCopy(replyMedia, capabilities);
        return;
    }
    for (uint32_t i = 0; i < offered; ++i) {
        const ZnMegacoStreamDescriptor* source = znMegacoMediaDescriptorGetStream(capabilities, i);
        if (i >= have) {
            znMegacoMediaDescriptorAddStream(replyMedia, source);
            continue;
        }
        ZnMegacoStreamDescriptor* target = znMegacoMediaDescriptorGetStream(replyMedia, i);
        for (uint32_t j = 0; j < znMegacoStreamDescriptorGetNumLocal(source); ++j) {
            znMegacoStreamDescriptorAddLocal(target, znMegacoStreamDescriptorGetLocal(source, j));
        }
        for (uint32_t j = 0; j < znMegacoStreamDescriptorGetNumRemote(source); ++j) {
            znMegacoStreamDescriptorAddRemote(target, znMegacoStreamDescriptorGetRemote(source, j));
        }
        znMegacoParameterListMerge(znMegacoStreamDescriptorGetLocalControlParameters(target),
                                   znMegacoStreamDescriptorGetLocalControlParameters(source));
    }
}

// Returns true when the name is already listed, ignoring case. Otherwise it records the name and
// returns false, so only the first class to ask about a package audits it.
bool seenBefore(_ZnVectorZnString* seen, const char* name, ZnAlloc* alloc)
{
    for (uint32_t i = 0; i < seen->size; ++i) {
        if (znStrcasecmp(seen->data[i], name) == 0) {
            return true;
        }
    }
    ZnString copy;
    znStringConstructN(&copy, name, static_cast<uint32_t>(std::strlen(name)), alloc);
    _ZnVectorZnStringPushBack(seen, &copy);
    znStringDestruct(&copy);
    return false;
}

void auditClass(ZnMdmTermMgr* mdm, ZnMdmTermClass* termClass, uint32_t mask, ZnMegacoCommandReply* reply,
                _ZnVectorZnString* seenPackages, ZnAlloc* alloc)
{
    // The check comes before anything is added, so a refused capability audit leaves the reply's
    // descriptors as they were.
    if ((mask & (ZN_MEGACO_AUDIT_PACKAGES | ZN_MEGACO_AUDIT_DIGITMAP)) != 0) {
        znMegacoTermSetReplyError(reply, kIllegalDescriptor, kIllegalDescriptorText, alloc);
        return;
    }
    if ((mask & ZN_MEGACO_AUDIT_MEDIA) != 0) {
        mergeMediaCapabilities(znMdmTermClassGetMediaCapabilities(termClass), znMegacoCommandReplyGetMedia(reply));
    }
    const ZnMegacoPackagesDescriptor* packages = znMdmTermClassGetPackages(termClass);
    const uint32_t n = znMegacoPackagesDescriptorGetSize(packages);
    for (uint32_t i = 0; i < n; ++i) {
        const char* name = znMegacoPackagesDescriptorGetPackageName(packages, i);
        // Without an MDM manager every package is skipped and only the media capabilities are
        // answered.
        const ZnMdmPackage* package = mdm != nullptr ? znMdmTermMgrGetPackage(mdm, name) : nullptr;
        // Because of the short circuit, a package the manager does not know is skipped before
        // seenBefore and its name is not recorded. A null seenPackages audits every known package
        // of the class.
        if (package == nullptr || (seenPackages != nullptr && seenBefore(seenPackages, name, alloc))) {
            continue;
        }
        if ((mask & ZN_MEGACO_AUDIT_MEDIA) != 0) {
            znMdmPackageAuditProperties(package,
                                        znMegacoMediaDescriptorGetTerminationState(znMegacoCommandReplyGetMedia(reply)));
        }
        if ((mask & ZN_MEGACO_AUDIT_SIGNALS) != 0) {
            znMdmPackageAuditSignals(package, znMegacoCommandReplyGetSignals(reply));
        }
        if ((mask & ZN_MEGACO_AUDIT_EVENTBUFFER) != 0) {
            znMdmPackageAuditEventBuffer(package, znMegacoCommandReplyGetEventBuffer(reply));
        }
        if ((mask & ZN_MEGACO_AUDIT_EVENTS) != 0) {
            znMdmPackageAuditEvents(package, znMegacoCommandReplyGetEvents(reply));
        }
        if ((mask & ZN_MEGACO_AUDIT_OBSERVEDEVENTS) != 0) {
            znMdmPackageAuditObservedEvents(package, znMegacoCommandReplyGetObservedEvents(reply));
        }
        if ((mask & ZN_MEGACO_AUDIT_STATISTICS) != 0) {
            znMdmPackageAuditStatistics(package, znMegacoCommandReplyGetStatistics(reply));
        }
    }
}

// A line's service state is known whether the controller set it through
// TerminationState or through ServiceChange, which leaves the stored
// descriptor alone: the answer is written from the termination's own flag
// (a Test state the controller set stays while the line is in service).
void answerServiceState(const ZnMegacoTerm* term, ZnMegacoCommandReply* reply)
{
    if (term->type != ZN_MEGACO_TERM_PHYSICAL) {
        return;
    }
    ZnMegacoTerminationStateDescriptor* state =
        znMegacoMediaDescriptorGetTerminationState(znMegacoCommandReplyGetMedia(reply));
    if (term->outOfService.load() != 0) {
        znMegacoTerminationStateDescriptorSetServiceState(state, ZN_MEGACOSERVICESTATE_OUT);
    } else if (znMegacoTerminationStateDescriptorGetServiceState(state) != ZN_MEGACOSERVICESTATE_TEST) {
        znMegacoTerminationStateDescriptorSetServiceState(state, ZN_MEGACOSERVICESTATE_IN);
    }
    // Marks the service state as given, so the answer carries it even when the stored descriptor
    // had none.
    znMegacoTerminationStateDescriptorMarkGiven(state, ZN_MEGACOTERMSTATE_GIVEN_SERVICESTATE);
}

// Null when the termination has no context.
ZnMdmTermMgr* mdmOf(const ZnMegacoTerm* term)
{
    ZnMegacoTermMgr* manager = znMegacoTermGetManager(term);
    return manager != nullptr ? manager->mdmTermMgr : nullptr;
}

} // namespace

void znMegacoTermAudit(ZnMegacoTerm* term, const ZnMegacoAuditDescriptor* audit, ZnMegacoCommandReply* reply)
{
    // The mask is read before the lock, and only the termination's own state is read under it.
    const uint32_t mask = znMegacoAuditDescriptorGetMask(audit);
    ZnMutexLock lock(&term->lock);
    // The reply goes on its worker after the lock while commands and the
    // event thread replace what the termination keeps: every copy it takes
    // of a kept descriptor holds its own texts.
    if ((mask & ZN_MEGACO_AUDIT_MEDIA) != 0) {
        ZnMegacoMediaDescriptor media;
        znMegacoMediaDescriptorConstructFresh(&media, &term->media, term->allocator);
        znMegacoCommandReplySetMedia(reply, &media);
        znMegacoMediaDescriptorDestruct(&media);
        answerServiceState(term, reply);
    }
    if ((mask & ZN_MEGACO_AUDIT_SIGNALS) != 0) {
        znMegacoTermAuditSignals(term, znMegacoCommandReplyGetSignals(reply));
    }
    if ((mask & ZN_MEGACO_AUDIT_EVENTBUFFER) != 0) {
        ZnMegacoEventBufferDescriptor buffer;
        znMegacoEventBufferDescriptorConstructFresh(&buffer, &term->eventBufferDescriptor, term->allocator);
        znMegacoCommandReplySetEventBuffer(reply, &buffer);
        znMegacoEventBufferDescriptorDestruct(&buffer);
    }
    // Only a digit map in use is answered. An inactive one leaves DigitMap out of the reply even
    // when the mask asks for it.
    if ((mask & ZN_MEGACO_AUDIT_DIGITMAP) != 0 && term->digitMapActive) {
        ZnMegacoDigitMapDescriptor digitMap;
        znMegacoDigitMapDescriptorConstructWithMapA(&digitMap, "", &term->digitMap, term->allocator);
        znMegacoCommandReplySetDigitMap(reply, &digitMap);
        znMegacoDigitMapDescriptorDestruct(&digitMap);
    }
    // A termination without a class answers no statistics and, further down, no packages.
    if ((mask & ZN_MEGACO_AUDIT_STATISTICS) != 0 && term->mdmTerm.termClass != nullptr) {
        znMdmTermGetStatistics(&term->mdmTerm, znMegacoCommandReplyGetStatistics(reply));
    }
    if ((mask & ZN_MEGACO_AUDIT_EVENTS) != 0) {
        ZnMegacoEventsDescriptor events;
        znMegacoEventsDescriptorConstructFresh(&events, &term->events, term->allocator);
        znMegacoCommandReplySetEvents(reply, &events);
        znMegacoEventsDescriptorDestruct(&events);
    }
    if ((mask & ZN_MEGACO_AUDIT_OBSERVEDEVENTS) != 0) {
        // The digits collected so far are reported as a completion event in
        // the copy only; collection goes on.
        ZnMegacoObservedEventsDescriptor observed;
        znMegacoObservedEventsDescriptorConstructFresh(&observed, &term->observedEvents, term->allocator);
        ZnMegacoObservedEvent completion;
        // The completion is destroyed only when it was built, after being added to the copy. The
        // termination's own observed events stay as they were.
        if (term->digitMapActive && znMegacoTermBuildDigitMapCompletion(term, 0, &completion)) {
            znMegacoObservedEventsDescriptorAddEvent(&observed, &completion);
            znMegacoObservedEventDestruct(&completion);
        }
        znMegacoCommandReplySetObservedEvents(reply, &observed);
        znMegacoObservedEventsDescriptorDestruct(&observed);
    }
    if ((mask & ZN_MEGACO_AUDIT_PACKAGES) != 0 && term->mdmTerm.termClass != nullptr) {
        // Here the packages replace the reply's Packages, while znMegacoTermAuditPackages appends
        // to them.
        znMegacoCommandReplySetPackages(reply, znMdmTermGetPackages(&term->mdmTerm));
    }
}

// Appends each name and version pair the termination has that the reply lacks, so running this for
// several terminations lists each pair once. The mask and the class are checked first, and either
// one missing leaves the reply unchanged.
void znMegacoTermAuditPackages(ZnMegacoTerm* term, const ZnMegacoAuditDescriptor* audit, ZnMegacoCommandReply* reply)
{
    if ((znMegacoAuditDescriptorGetMask(audit) & ZN_MEGACO_AUDIT_PACKAGES) == 0 ||
        term->mdmTerm.termClass == nullptr) {
        return;
    }
    const ZnMegacoPackagesDescriptor* packages = znMdmTermGetPackages(&term->mdmTerm);
    ZnMegacoPackagesDescriptor* answered = znMegacoCommandReplyGetPackages(reply);
    const uint32_t n = znMegacoPackagesDescriptorGetSize(packages);
    for (uint32_t i = 0; i < n; ++i) {
        const char* name = znMegacoPackagesDescriptorGetPackageName(packages, i);
        const int32_t version = znMegacoPackagesDescriptorGetPackageVersion(packages, i);
        if (!hasPackage(answered, name, version)) {
            znMegacoPackagesDescriptorAddPackage(answered, name, version);
        }
    }
}

// Passes no seen list, so every package of the class that the manager knows is audited. A
// termination without a class leaves the reply untouched.
void znMegacoTermAuditCap(ZnMegacoTerm* term, const ZnMegacoAuditDescriptor* audit, ZnMegacoCommandReply* reply)
{
    if (term->mdmTerm.termClass == nullptr) {
        return;
    }
    auditClass(mdmOf(term), term->mdmTerm.termClass, znMegacoAuditDescriptorGetMask(audit), reply, nullptr,
               term->allocator);
}

void znMegacoTermAuditCapClass(ZnMegacoTerm* term, const ZnMegacoAuditDescriptor* audit,
                               ZnMegacoCommandReply* reply, _ZnListZnVoidPtr* seenClasses)
{
    ZnMdmTermClass* termClass = term->mdmTerm.termClass;
    if (termClass == nullptr) {
        return;
    }
    // A linear search by pointer identity. Two terminations of the same class audit it once.
    for (auto* n = _ZnListZnVoidPtrBegin(seenClasses); n != _ZnListZnVoidPtrEnd(seenClasses); n = n->next) {
        if (n->element == termClass) {
            return;
        }
    }
    // The class is recorded before its audit, so a class whose audit ends in 447 is still not
    // audited again.
    _ZnListZnVoidPtrPushBack(seenClasses, termClass);
    auditClass(mdmOf(term), termClass, znMegacoAuditDescriptorGetMask(audit), reply, nullptr, term->allocator);
}

void znMegacoMdmAuditCapAll(ZnMdmTermMgr* mdm, const ZnMegacoAuditDescriptor* audit, ZnMegacoCommandReply* reply,
                            _ZnVectorZnString* seenPackages, ZnAlloc* alloc)
{
    const uint32_t mask = znMegacoAuditDescriptorGetMask(audit);
    // Starting from null yields the first class, and each call gives the one after c until null.
    for (ZnMdmTermClass* c = znMdmTermMgrNextTermClass(mdm, nullptr); c != nullptr;
         c = znMdmTermMgrNextTermClass(mdm, c)) {
        auditClass(mdm, c, mask, reply, seenPackages, alloc);
        // Stops at the first refused class. A mask with Packages thus sets 447 once, from the
        // first class, and no later class adds to the reply.
        if (!znMegacoTermReplyIsOk(reply)) {
            return;
        }
    }
}
