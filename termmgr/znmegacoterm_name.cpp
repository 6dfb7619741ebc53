/*
 * Compares and wildcard-matches a termination's name, and maps an MDM termination to the
 * termination that owns it, whose name also serves as its id text.
 */
#include "core/util/znstrutil.h"
#include "core/util/znwildcard.h"
#include "termmgr/znmegacoterm.h"

// A termination's identity as others see it: its name, its kind and its MDM
// view.

int znMegacoTermNameEquals(const ZnMegacoTerm* term, const char* text)
{
    // A null text never equals any name, and the comparison ignores case.
    return text != nullptr && znStrcasecmp(term->name, text) == 0 ? 1 : 0;
}

int znMegacoTermNameMatches(const ZnMegacoTerm* term, const char* pattern)
{
    ZnWildcard matcher;
    znWildcardConstruct(&matcher, pattern, 0, '*');
    return znWildcardMatch(&matcher, term->name);
}

ZnMegacoTerm* znMegacoTermFromMdm(ZnMdmTerm* mdmTerm)
{
    return mdmTerm != nullptr ? mdmTerm->owner : nullptr;
}

ZnMdmTermType znMegacoTermGetType(ZnMdmTerm* mdmTerm)
{
    // mdmTerm and its owner must not be null here, unlike in znMegacoTermFromMdm.
    return static_cast<ZnMdmTermType>(mdmTerm->owner->type);
}

const char* znMegacoTermGetIdText(ZnMdmTerm* mdmTerm)
{
    return mdmTerm->owner->name;
}
