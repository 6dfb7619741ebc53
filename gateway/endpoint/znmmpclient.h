#ifndef ZN_GATEWAY_ENDPOINT_ZNMMPCLIENT_H
#define ZN_GATEWAY_ENDPOINT_ZNMMPCLIENT_H

#include <atomic>
#include <cstdint>

#include "core/kernel/znthread.h"
#include "core/util/znptrlist.h"
#include "gateway/endpoint/queue/znmmpclientqueue.h"
#include "mdm/znmdmterm.h"

// The line endpoint client: the road by which the analogue lines reach the
// H.248 side. Its thread "Wex Client" takes the line event messages of this
// process from the queue one at a time and turns them into endpoint
// registrations, unregistrations and events, handed to its owner (the phone
// manager) through three callbacks. In the other direction it starts and stops
// the tones and ringing the controller asks for on a line.

struct ZnMmpClient;

constexpr uint32_t ZN_EPP_ENDPOINT_NAME_SIZE = 128;
constexpr uint32_t ZN_EPP_ENDPOINT_PACKAGES_SIZE = 36;
constexpr uint32_t ZN_EPP_ENDPOINT_TYPE_SIZE = 32;

// One registered line (from znMalloc).
struct ZnEppClientEndpoint {
    uint32_t line_id;
    char name[ZN_EPP_ENDPOINT_NAME_SIZE];
    char packages[ZN_EPP_ENDPOINT_PACKAGES_SIZE];
    ZnMdmTerm* termination; // set by the owner when it registers the line
    char type[ZN_EPP_ENDPOINT_TYPE_SIZE];
};

typedef int (*ZnMmpClientRegisterCB)(ZnMmpClient* client, ZnEppClientEndpoint* endpoint, void* datum);
// The event callback's argument is the hook event's number (0 for others),
// call the line's call count when it heard the event (0 for others).
typedef int (*ZnMmpClientEventCB)(ZnMmpClient* client, ZnEppClientEndpoint* endpoint, const char* event,
                                  int32_t argument, uint32_t call, void* datum);
typedef int (*ZnMmpClientUnregisterCB)(ZnMmpClient* client, ZnEppClientEndpoint* endpoint, void* datum);

struct ZnMmpClient {
    ZnThread thread;
    std::atomic<uint32_t> stop;
    // ZnEppClientEndpoint pointers in registration order; changed only on the
    // client's thread while it runs.
    _ZnListZnVoidPtr endpoints;
    ZnMmpClientRegisterCB onRegister;
    ZnMmpClientEventCB onEvent;
    ZnMmpClientUnregisterCB onUnregister;
    void* datum;
};

// Opens the queue and starts "Wex Client"; null when the queue cannot be
// opened. Only one client runs in a process at a time.
ZnMmpClient* znMmpClientConstruct(ZnMmpClient* client, ZnMmpClientRegisterCB onRegister, ZnMmpClientEventCB onEvent,
                                  ZnMmpClientUnregisterCB onUnregister, void* datum);
// Stops and joins the thread; the endpoints stay. Idempotent. The owner halts
// the client before it tears down what refers to the endpoints.
void znMmpClientHalt(ZnMmpClient* client);
// Halts, then frees every endpoint left without calling the unregister
// callback.
void znMmpClientDestruct(ZnMmpClient* client);

// The receive loop of "Wex Client".
void mgcMmpClientEventProc(ZnThread* thread, void* arg);

// Endpoint records.
ZnEppClientEndpoint* znMmpClientEndpointConstruct(ZnEppClientEndpoint* endpoint, const char* name, void* unused1,
                                                  void* unused2, const char* packagesOrType, uint32_t line);
void znMmpClientEndpointDestruct(ZnEppClientEndpoint* endpoint);
uint32_t znMmpClientEndpointGetLine(ZnMmpClient* client, const ZnEppClientEndpoint* endpoint);

// The endpoint list (the client's thread only). Adding first removes an
// endpoint of the same name and returns the register callback's result;
// removing calls the unregister callback and frees the endpoint.
int znEppClientAddEndpoint(ZnMmpClient* client, ZnEppClientEndpoint* endpoint);
void znEppClientRemoveEndpoint(ZnMmpClient* client, const char* name);
// The first endpoint of that name, or null.
ZnEppClientEndpoint* znEppClientFindEndpoint(ZnMmpClient* client, const char* name);

// Signals on a line (the phone class's start and stop slots). Start: 1 when
// the signal was started or needs nothing, 0 for an unknown signal or one
// without id (error left empty: the stack answers that the line cannot
// generate it) and for a tone the media processor refused (error set to
// that device failure, when given). Stop ends only what the signal named plays: a ring signal
// (al/ri, and andisp/dwa, whose display ends first) lets go of its hold on
// the line's ring, which rings on while another signal holds it and
// otherwise stops, leaving the lamp as the line's registration shows it and
// a ringing line as its hook is (alert/ri rings nothing and holds nothing);
// a tone signal the tone, and only while the line's tone is still the one
// that signal played (the ringback tone also takes a line out of ringback).
// 0 only when a tone would not stop.
int znMmpClientStart(ZnMmpClient* client, ZnEppClientEndpoint* endpoint, ZnMdmSignal* signal,
                     ZnMdmError* error = nullptr);
int znMmpClientStop(ZnMmpClient* client, ZnEppClientEndpoint* endpoint, ZnMdmSignal* signal);
// Closes the line in the media processor; 1.
int znMmpClientClose(ZnMmpClient* client, ZnEppClientEndpoint* endpoint, void* unused);

// The package event a line event text stands for (first match, ignoring
// case): one character is a dd digit, "of"/"on"/"fl" are al events, the
// modem tone names are ctyp/dtone and "EOF" is fax/faxconnchange. A mapped
// text with a parameter carries itself as its value.
constexpr uint32_t ZN_MMP_CLIENT_EVENT_NAME_SIZE = 16;
struct ZnMmpClientEventMap {
    const char* package;
    char event[ZN_MMP_CLIENT_EVENT_NAME_SIZE];
    const char* parameter; // null: none
};
// 1 and the mapping for a text of the table, 0 for anything else.
int znMmpClientMapEvent(const char* text, ZnMmpClientEventMap* map);

#endif
