#ifndef ZN_GATEWAY_PHONE_ZNPHONEMGR_H
#define ZN_GATEWAY_PHONE_ZNPHONEMGR_H

#include <cstdint>

#include "gateway/endpoint/znmmpclient.h"
#include "gateway/rtp/znrtplink.h"
#include "mdm/znmdmmediastream.h"
#include "mdm/znmdmpackage.h"
#include "mdm/znmdmterm.h"
#include "mdm/znmdmtermmgr.h"

// The phone manager: the application side of the gateway's physical
// terminations, one per analogue line. It owns the phone lines' term class
// and the line endpoint client: when the client announces a line it
// registers a physical termination for it, it turns the client's line
// events into package events on that termination, and it serves the class's
// signal, media, statistics and state requests.

struct ZnSocketEngine;

struct ZnPhoneMgr {
    ZnMdmTermMgr* termMgr;
    ZnMdmTermClass* termClass;
    ZnSocketEngine* rtpSocketEngine; // kept for the gateway; unused here
    ZnMmpClient client;
};

// A phone termination's application data (default allocator).
struct ZnPhoneLink {
    ZnMmpClient* client;
    ZnEppClientEndpoint* endpoint; // its line_id is the line
    ZnSocketEngine* rtpSocketEngine;
};

// A phone termination's stream application data (default allocator). It
// begins with an RTP link so that its mode and connected links work as an
// RTP termination's do.
struct ZnPhoneMedia {
    ZnRtpLink rtpLink;
    uint32_t line;
    ZnPhoneLink* phone_link;
};

// The class's application data: the event processors the gateway's package
// event handlers call, in this order.
struct ZnPhoneMgrEventProcessors {
    void* (*getRtpLink)(ZnMdmMediaStream* stream);
    ZnMdmRequestEventCB offHook;
    ZnMdmRequestEventCB onHook;
    ZnMdmRequestEventCB alfl;
    ZnMdmRequestEventCB anyHook;
    ZnMdmRequestEventCB any;
    ZnMdmRequestEventCB tonedetstd;
};
extern const ZnPhoneMgrEventProcessors znPhoneMgrEventProcessors;

// Creates the class with its slots, packages and processors and starts the
// endpoint client; null when the client cannot start.
ZnPhoneMgr* znPhoneMgrConstruct(ZnPhoneMgr* manager, ZnMdmTermMgr* termMgr, ZnSocketEngine* rtpSocketEngine);
// Stops the client, then unregisters every physical termination.
void znPhoneMgrDestruct(ZnPhoneMgr* manager);

// Endpoint client callbacks (datum: the phone manager).
int znPhoneMgrOnRegister(ZnMmpClient* client, ZnEppClientEndpoint* endpoint, void* datum);
// What the line heard reaches the stack only while the line is in the call
// that heard it (call is the line's call count then).
int znPhoneMgrOnEvent(ZnMmpClient* client, ZnEppClientEndpoint* endpoint, const char* event, int32_t argument,
                      uint32_t call, void* datum);
int znPhoneMgrOnUnregister(ZnMmpClient* client, ZnEppClientEndpoint* endpoint, void* datum);

// Class slots.
int znPhoneMgrStartSignal(ZnMdmTerm* term, ZnMdmSignal* signal, ZnMdmError* error);
int znPhoneMgrStopSignal(ZnMdmTerm* term, ZnMdmSignal* signal, ZnMdmError* error);
// A caller-ID display it starts plays on after the call: the signal then
// says how long (playMs) and that the line rings on after it (ringsOn).
int znPhoneMgrPlaySingle(ZnMdmTerm* term, ZnMdmSignal* signal, uint32_t notifyCompletion, ZnMdmError* error);
// After the stop of a signal on a line (ringing: the line rang as the stop
// came): a caller-ID display's stop gives the line back the call state the
// display found, where its ring ended with it. A line lifted during the
// display keeps the off-hook its subscriber made.
void znPhoneMgrSignalStopped(int line, const ZnMdmSignal* signal, bool ringing);
int znPhoneMgrCreateMedia(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info, ZnMdmError* error);
int znPhoneMgrModifyMedia(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info, ZnMdmError* error);
int znPhoneMgrDestroyMedia(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmError* error);
void znPhoneMgrstatisticsfunc(ZnMdmTerm* term, ZnMegacoStatisticsDescriptor* statistics);
int znPhoneMgrsettermState(ZnMdmTerm* term, ZnMegacoParameterList* properties, ZnMdmError* error);

// Context-level connect of two terminations: joins the phone line to the
// call of the RTP termination. Any other pair connects nothing and gives 1;
// 0 only when the join fails.
int znPhoneMgrMediaConnect(ZnMdmTermMgr* termMgr, ZnMdmTerm* term1, ZnMdmMediaStream* stream1, ZnMdmTerm* term2,
                           ZnMdmMediaStream* stream2, uint32_t direction, ZnMdmError* error);

// Context-level disconnect of the same pair: the phone line leaves the call
// of the RTP termination. Any other pair is left alone. Always 1.
int znPhoneMgrMediaDisconnect(ZnMdmTermMgr* termMgr, ZnMdmTerm* term1, ZnMdmMediaStream* stream1, ZnMdmTerm* term2,
                              ZnMdmMediaStream* stream2, ZnMdmError* error);

// Unregisters one physical termination at destruction (a for-each function
// over the term manager, data = the term manager); 0 so the walk goes on.
int znPhoneMgrUnregisterTerm(ZnMdmTerm* term, void* termMgr);

ZnPhoneLink* znPhoneLinkConstruct(ZnPhoneLink* link, ZnMmpClient* client, ZnEppClientEndpoint* endpoint,
                                  ZnSocketEngine* rtpSocketEngine);
void znPhoneLinkDestruct(ZnPhoneLink* link);
ZnPhoneMedia* znPhoneMediaConstruct(ZnPhoneMedia* media, ZnPhoneLink* link);
void znPhoneMediaDestruct(ZnPhoneMedia* media);

// Event processors.
void* znPhoneMgrGetRtpLink(ZnMdmMediaStream* stream);
// al/of and al/on checked against the line's hook state now (strict =
// state, failWrong, exact); al/* accepted.
int znPhoneMgrProcessHookEvent(ZnMdmTerm* term, const char* package, const char* eventId, ZnMdmMediaStream* stream,
                               ZnMegacoParameterList* parameters, ZnMdmError* error);
int znPhoneMgrProcessalfl(ZnMdmTerm* term, const char* package, const char* eventId, ZnMdmMediaStream* stream,
                          ZnMegacoParameterList* parameters, ZnMdmError* error);
int znPhoneMgrProcessAny(ZnMdmTerm* term, const char* package, const char* eventId, ZnMdmMediaStream* stream,
                         ZnMegacoParameterList* parameters, ZnMdmError* error);
int znPhoneMgrProcesstonedetstd(ZnMdmTerm* term, const char* package, const char* eventId, ZnMdmMediaStream* stream,
                                ZnMegacoParameterList* parameters, ZnMdmError* error);

#endif
