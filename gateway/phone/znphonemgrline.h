#ifndef ZN_GATEWAY_PHONE_ZNPHONEMGRLINE_H
#define ZN_GATEWAY_PHONE_ZNPHONEMGRLINE_H

#include "unitstate/tavgw_line.h"
#include "gateway/endpoint/znmmpclientline.h"
#include "gateway/phone/znphonemgr.h"

// The line behind a phone termination: its link's endpoint's line, or
// TAVGW_NO_LINE without link or endpoint.

inline int znPhoneLinkGetLine(const ZnPhoneLink* link)
{
    if (link == nullptr || link->endpoint == nullptr) {
        return TAVGW_NO_LINE;
    }
    return static_cast<int>(link->endpoint->line_id);
}

// Null for a termination of another class (ROOT, an RTP termination), whose
// application data is no phone link.
inline ZnPhoneLink* znPhoneMgrTermLink(const ZnMdmTerm* term)
{
    if (term == nullptr || znMdmTermGetClassUserData(term) != &znPhoneMgrEventProcessors) {
        return nullptr;
    }
    return static_cast<ZnPhoneLink*>(znMdmTermGetUserData(term));
}

#endif
