#include <strings.h>

#include <atomic>

#include "core/util/znstrutil.h"
#include "gateway/log/velcor_log.h"
#include "gateway/phone/cid/znphonemgrcid.h"
#include "gateway/phone/znphonemgr.h"
#include "gateway/phone/znphonemgrline.h"
#include "media/voice/velcor_media.h"
#include "media/voice/velcor_media_port.h"

namespace {

constexpr uint32_t kNoState = ~0u;

// The call state each line's display replaced when it made the line ring,
// until the display stops: a display that stops before its ring passes on
// (a refused command's put-back, a new Signals descriptor) gives the line
// back what it found rather than the bare hook state its ring's end leaves.
std::atomic<uint32_t> g_displayFound[TAVGW_LINE_COUNT] = {kNoState, kNoState};

bool isSignal(const char* package, const char* id, const char* wantedPackage, const char* wantedId)
{
    return package != nullptr && strcasecmp(package, wantedPackage) == 0 && strcasecmp(id, wantedId) == 0;
}

const char* argument(const ZnMegacoParameterList* arguments, const char* name)
{
    const ZnMegacoParameterValue* value = znMegacoParameterListGetByName(arguments, name);
    return value != nullptr ? znMegacoParameterValueGetValue(value) : nullptr;
}

// The display plays on after the call and rings the line on after it: the
// stack keeps its ring as the line's ring signal once it is complete. The
// line reads ringing meanwhile unless a call holds it. 0, with the error
// set, when the media layer refused the display.
int showCallerId(int line, const char* number, const char* time, ZnMdmSignal* signal, ZnMdmError* error)
{
    if (velcor_media_callerid_start(line, number, time) != 0) {
        znMdmErrorSet(error, ZN_MDM_ERR_DEVICE, ZN_MDM_TEXT_SIGNAL_REFUSED);
        return 0;
    }
    signal->playMs = VELCOR_MEDIA_CALLERID_SEQUENCE_MS;
    signal->ringsOn = 1;
    uint32_t found = kNoState;
    if (tavgw_line_set_state(line, MEGACO_PORT_RINGING, TAVGW_LINE_STATES_IN_CALL, &found)) {
        g_displayFound[line] = found;
    }
    return 1;
}

// Caller-ID display: the whole data block ("ddb"), or the number alone ("c")
// unless "r" says the number is withheld or unknown. Controllers write the
// values of "r" in any case, as every H.248 text name: "private" withholds
// the number as "Private" does. 0, with the error set, for a block that
// does not decode (a value the line cannot take: the controller may send
// another) and for a display the media layer refused.
int displayCallerId(int line, const ZnMegacoParameterList* arguments, ZnMdmSignal* signal, ZnMdmError* error)
{
    // "d", "t", "e", "n" and "pattern" may come too and change nothing.
    const char* ddb = argument(arguments, "ddb");
    if (ddb != nullptr) {
        VELCOR_LOG_DEBUG("[MEGACO][INFO] : come to parse andisp/dwa ddb : \n %s \n", ddb);
        stAndisp record;
        if (znPhoneMgrProcessAndispDdbType(ddb, &record) == 0) {
            VELCOR_LOG_DEBUG("[MEGACO][PHONE] : ERROR to parse andisp/dwa ddb : \n %s \n", ddb);
            znMdmErrorSet(error, ZN_MDM_ERR_PARAMETER_VALUE, ZN_MDM_TEXT_PARAMETER_VALUE);
            return 0;
        }
        VELCOR_LOG_DEBUG("[MEGACO][PHONE] znPhoneMgrPlaySingle - velcor_media_callerid_start(ddb) line:%d \n", line);
        VELCOR_LOG_DEBUG("[MEGACO][PHONE] stAndisp.aucCaller:%s,stAndisp.aucTime:%sddbtime\n", record.aucCaller,
                         znPhoneMgrCidTime);
        return showCallerId(line, record.aucCaller, znPhoneMgrCidTime, signal, error);
    }
    const char* restriction = argument(arguments, "r");
    if (restriction != nullptr && znStrcasecmp(restriction, "Private") == 0) {
        VELCOR_LOG_DEBUG("The Calling Party have CLIP.");
        return 1;
    }
    if (restriction != nullptr && znStrcasecmp(restriction, "Outside") == 0) {
        VELCOR_LOG_DEBUG("not find the Calling Party phone number");
        return 1;
    }
    if (const char* number = argument(arguments, "c")) {
        VELCOR_LOG_DEBUG("znPhoneMgrPlaySingle - velcor_media_callerid_start(andisp/dwa c),line_id: %d \n", line);
        return showCallerId(line, number, nullptr, signal, error);
    }
    return 1;
}

} // namespace

// The brief signals of the phone packages: caller-ID display and polarity
// reversal act; tonegen/pt, alert/rs and alert/cw, auth/authreq and
// auth/authdh and the dg digits are accepted without action.
int znPhoneMgrPlaySingle(ZnMdmTerm* term, ZnMdmSignal* signal, uint32_t, ZnMdmError* error)
{
    if (signal == nullptr || znMdmSignalGetId(signal) == nullptr) {
        return 0;
    }
    const char* id = znMdmSignalGetId(signal);
    const char* package = znMdmSignalGetPkg(signal);
    VELCOR_LOG_DEBUG("znPhoneMgrPlaySingle\n");
    int line = znPhoneLinkGetLine(znPhoneMgrTermLink(term));

    if (isSignal(package, id, "andisp", "dwa")) {
        const ZnMegacoParameterList* arguments = znMdmSignalGetArguments(signal);
        if (arguments == nullptr || znMegacoParameterListIsEmpty(arguments) != 0) {
            VELCOR_LOG_DEBUG("andisp/dwa without parameters\n");
        } else {
            return displayCallerId(line, arguments, signal, error);
        }
    }
    if (isSignal(package, id, "xal", "las")) {
        VELCOR_LOG_DEBUG("znPhoneMgrPlaySingle - velcor_media_port_set_line_polrev(xal/las),line_id: %d \n", line);
        velcor_media_port_set_line_polrev(line);
    }
    return 1;
}

void znPhoneMgrSignalStopped(int line, const ZnMdmSignal* signal, bool ringing)
{
    if (!tavgw_line_is_valid(line) || signal == nullptr || znMdmSignalGetId(signal) == nullptr ||
        !isSignal(znMdmSignalGetPkg(signal), znMdmSignalGetId(signal), "andisp", "dwa")) {
        return;
    }
    const uint32_t found = g_displayFound[line].exchange(kNoState);
    // Only over the hook state the ring's end left: a ring that passed on
    // still rings, a line that no longer rang was lifted (or its call
    // changed it) since, and a state the display did not replace (the hook,
    // a call's) is the line's own already.
    constexpr uint32_t hook = tavgw_line_state_bit(MEGACO_PORT_ONHOOK) | tavgw_line_state_bit(MEGACO_PORT_OFFHOOK);
    if (ringing && found != kNoState && (tavgw_line_state_bit(found) & (hook | TAVGW_LINE_STATES_IN_CALL)) == 0) {
        tavgw_line_set_state(line, found, ~hook);
    }
}
