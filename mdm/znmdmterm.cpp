/*
 * Gives the MDM view of a termination: calls that forward into the stack's operation table, and
 * accessors for the class, owner and user data words the term holds. Each forwarding call first
 * checks both the table and the slot. A term that was never bound, or whose table leaves a slot
 * empty, therefore gets a fixed fallback value instead of a call through null. The class-based
 * queries return null or 0 when no class is bound.
 */
#include "mdm/znmdmterm.h"

#include <strings.h>

// Leaves userData untouched, so data the application set survives a rebind to a new class, table
// or owner.
void znMdmTermBind(ZnMdmTerm* term, ZnMdmTermClass* termClass, const ZnMdmTermStackOps* ops, ZnMegacoTerm* owner)
{
    term->termClass = termClass;
    term->ops = ops;
    term->owner = owner;
}

// The term owns nothing, so there is nothing to release.
void znMdmTermDestruct(ZnMdmTerm*) {}

int znMdmTermProcessEvent(ZnMdmTerm* term, const char* package, const char* eventId, ZnMdmMediaStream* stream,
                          ZnMegacoParameterList* parameters)
{
    // Without a table or slot, the event is not passed on and the call reports 0.
    if (term->ops == nullptr || term->ops->processEvent == nullptr) {
        return 0;
    }
    return term->ops->processEvent(term, package, eventId, stream, parameters);
}

int znMdmTermProcessHookEvent(ZnMdmTerm* term, const char* package, const char* eventId, uint32_t number)
{
    if (term->ops == nullptr || term->ops->processHookEvent == nullptr) {
        return 0;
    }
    return term->ops->processHookEvent(term, package, eventId, number);
}

void znMdmTermSignalCompleted(ZnMdmTerm* term, const char* signalId, const char* package, void* stream,
                              uint32_t kind)
{
    if (term->ops != nullptr && term->ops->signalCompleted != nullptr) {
        term->ops->signalCompleted(term, signalId, package, stream, kind);
    }
}

ZnMdmTermType znMdmTermGetType(ZnMdmTerm* term)
{
    if (term->ops == nullptr || term->ops->getType == nullptr) {
        // An unbound term reports the CHOOSE placeholder type (0).
        return ZN_MDM_TERM_TYPE_CHOOSE;
    }
    return term->ops->getType(term);
}

const char* znMdmTermGetId(ZnMdmTerm* term)
{
    if (term->ops == nullptr || term->ops->getIdText == nullptr) {
        // Returns an empty string rather than null, so callers can print or compare the result
        // directly.
        return "";
    }
    return term->ops->getIdText(term);
}

void* znMdmTermGetUserData(const ZnMdmTerm* term)
{
    return term->userData;
}

void znMdmTermSetUserData(ZnMdmTerm* term, void* data)
{
    term->userData = data;
}

void* znMdmTermGetClassUserData(const ZnMdmTerm* term)
{
    // Null when the term has no class.
    return term->termClass == nullptr ? nullptr : term->termClass->userData;
}

ZnMegacoTerm* znMdmTermGetMegacoTerm(const ZnMdmTerm* term)
{
    return term->owner;
}

ZnMdmTermClass* znMdmTermGetClass(const ZnMdmTerm* term)
{
    return term->termClass;
}

int znMdmTermSupportsPackage(const ZnMdmTerm* term, const char* package)
{
    if (term->termClass == nullptr) {
        return 0;
    }
    const ZnMegacoPackagesDescriptor* packages = &term->termClass->packages;
    // This is a linear scan using strcasecmp, so "G" matches a class built with "g". Every class
    // made by znMdmTermClassConstruct lists "g".
    for (uint32_t i = 0; i < znMegacoPackagesDescriptorGetSize(packages); ++i) {
        if (strcasecmp(znMegacoPackagesDescriptorGetPackageName(packages, i), package) == 0) {
            return 1;
        }
    }
    return 0;
}

ZnMegacoPackagesDescriptor* znMdmTermGetPackages(const ZnMdmTerm* term)
{
    // A pointer into the class itself, so a change made through it affects every term bound to
    // that class.
    return term->termClass == nullptr ? nullptr : &term->termClass->packages;
}

const char* znMdmSignalGetId(const ZnMdmSignal* signal)
{
    return signal->id;
}

const char* znMdmSignalGetPkg(const ZnMdmSignal* signal)
{
    return signal->package;
}

ZnMegacoParameterList* znMdmSignalGetArguments(const ZnMdmSignal* signal)
{
    return signal->arguments;
}

ZnMdmMediaStream* znMdmSignalGetStream(const ZnMdmSignal* signal)
{
    return signal->stream;
}
