/*
 * Serves as the class's event processors, reached through znPhoneMgrEventProcessors when the stack
 * checks an event the controller requests. Hook events are compared with the line's present hook
 * state by the termination's own check. Flash, tone-detect and catch-all requests are accepted
 * without conditions, with a warning logged for unexpected names.
 */
#include <strings.h>

#include "gateway/line/tavgw_mg_line.h"
#include "gateway/log/velcor_log.h"
#include "gateway/phone/znphonemgr.h"
#include "gateway/phone/znphonemgrline.h"

namespace {

bool equalNoCase(const char* a, const char* b)
{
    // A null first argument gives false, so a missing event or package name matches nothing.
    return a != nullptr && strcasecmp(a, b) == 0;
}

} // namespace

void* znPhoneMgrGetRtpLink(ZnMdmMediaStream* stream)
{
    VELCOR_LOG_DEBUG("znPhoneMgrGetRtpLink");
    return stream != nullptr ? znMdmMediaStreamGetUserData(stream) : nullptr;
}

int znPhoneMgrProcessHookEvent(ZnMdmTerm* term, const char* package, const char* eventId, ZnMdmMediaStream*,
                               ZnMegacoParameterList* parameters, ZnMdmError* error)
{
    VELCOR_LOG_DEBUG("znPhoneMgrProcessHookEvent");
    // The wildcard is accepted without reading the line.
    if (equalNoCase(eventId, "*")) {
        return 1;
    }
    // An unexpected event name is only logged and still goes to the hook check below.
    if (!equalNoCase(eventId, "of") && !equalNoCase(eventId, "on")) {
        VELCOR_LOG_WARNING("Client Unknow Event!");
    }
    // The check compares the requested event with the line as it is now, in
    // the words of the hook events: 0 off hook ("of"), 1 on hook ("on").
    const int line = znPhoneLinkGetLine(znPhoneMgrTermLink(term));
    uint32_t number = 0;
    // A nonzero result from the hook read means off hook and maps to 0, and zero maps to 1 (on
    // hook).
    const uint32_t hookState = tavgw_mg_line_read_hook(line, &number) != 0 ? 0 : 1;
    return znMdmTermCheckInitialHookState(term, package, eventId, hookState, number, parameters, error);
}

// The flash window is the line's own setting: mindur and maxdur change
// nothing.
int znPhoneMgrProcessalfl(ZnMdmTerm*, const char* package, const char* eventId, ZnMdmMediaStream*,
                          ZnMegacoParameterList*, ZnMdmError*)
{
    // Both branches return 1, so only the warning differs.
    if (equalNoCase(package, "al") && equalNoCase(eventId, "fl")) {
        return 1;
    }
    VELCOR_LOG_WARNING("Client Unknow Event!");
    return 1;
}

int znPhoneMgrProcessAny(ZnMdmTerm*, const char*, const char*, ZnMdmMediaStream*, ZnMegacoParameterList*,
                         ZnMdmError*)
{
    return 1;
}

int znPhoneMgrProcesstonedetstd(ZnMdmTerm* term, const char* package, const char* eventId, ZnMdmMediaStream*,
                                ZnMegacoParameterList*, ZnMdmError*)
{
    ZnPhoneLink* link = znPhoneMgrTermLink(term);
    // A missing link or endpoint is only logged and does not change the result.
    if (link == nullptr || link->endpoint == nullptr) {
        VELCOR_LOG_ERROR("error phone link info !!");
    } else {
        VELCOR_LOG_DEBUG("Client line_id is %d !", znPhoneLinkGetLine(link));
    }
    if (equalNoCase(package, "tonedet") && equalNoCase(eventId, "std")) {
        return 1;
    }
    VELCOR_LOG_WARNING("Client Unknow Event!");
    return 1;
}
