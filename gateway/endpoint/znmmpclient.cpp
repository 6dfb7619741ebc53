/*
 * Runs the line endpoint client's receive thread. Each message of this process taken from the line
 * event queue is checked against the configuration in force at that moment. It then becomes an
 * endpoint registration, event or unregistration on the client's endpoint list, whose calls reach
 * the owner's callbacks. Construction prepares the list and thread, opens the queue and only then
 * starts the thread. Halting sets the stop flag and wakes the queue wait so the loop sees it, and
 * destruction halts before freeing the endpoints left.
 */
#include "gateway/endpoint/znmmpclient.h"

#include <cstdio>
#include <cstring>

#include "core/kernel/znlog.h"
#include "core/memory/znalloc.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/log/velcor_log.h"

namespace {

constexpr uint32_t WEX_CLIENT_PRIORITY = 10;
constexpr uint32_t WEX_CLIENT_STACK = 32768;
// Pause after a receive that failed for a reason repeating would not mend.
constexpr uint32_t RECEIVE_RETRY_MS = 100;

// An error is printed only when a default toolkit log exists; otherwise it goes nowhere.
void toolkitError(const char* text)
{
    if (ZnLog* log = znLogDefault()) {
        znLogPrint(log, ZN_LOG_ERROR, text);
    }
}

// The line's termination name from the configuration in force now, taken
// per message: a line's name and use are those of the latest change.
bool lineName(const velcor_config& config, int32_t line, char* name, size_t size)
{
    // An index must be below both the configured line count and the array's fixed size, so a
    // negative or too-large line from a message never indexes accounts.
    if (line < 0 || line >= config.slic.number_of_lines || line >= VELCOR_CONFIG_LINES) {
        return false;
    }
    const velcor_config_str& field = config.accounts[line].user_tid_name;
    // The configured text need not end within len, hence strnlen; a null pointer gives an empty
    // name. With size 128 and a 200-character name, length is cut to 127 so the terminator fits.
    size_t length = field.ptr != nullptr ? strnlen(field.ptr, field.len) : 0;
    if (length >= size) {
        length = size - 1;
    }
    memcpy(name, field.ptr != nullptr ? field.ptr : "", length);
    name[length] = '\0';
    return true;
}

void handleMessage(ZnMmpClient* client, const ZnMmpClientMsgBody& body)
{
    const velcor_config_ref config = velcor_config_get_active();
    char name[ZN_EPP_ENDPOINT_NAME_SIZE];
    if (!lineName(*config, body.line, name, sizeof name)) {
        VELCOR_LOG_WARNING("line %d not configured, event %s dropped\n", body.line, body.text);
        return;
    }
    // A change that took the line out of use after its register message
    // was sent, and before it was handled, leaves it unregistered.
    if (body.command == ZN_MMP_CLIENT_CMD_REGISTER && config->accounts[body.line].active == 0) {
        VELCOR_LOG_INFO("line %d is out of use: not registered\n", body.line);
        return;
    }
    switch (body.command) {
    case ZN_MMP_CLIENT_CMD_REGISTER: {
        // "D,G,L" is not one of the two type names the endpoint constructor knows, so it is stored
        // as packages. The register callback's result returned by the add is not used here.
        auto* endpoint = static_cast<ZnEppClientEndpoint*>(znMalloc(sizeof(ZnEppClientEndpoint)));
        if (endpoint == nullptr ||
            znMmpClientEndpointConstruct(endpoint, name, nullptr, nullptr, "D,G,L",
                                         static_cast<uint32_t>(body.line)) == nullptr) {
            znFree(endpoint);
            toolkitError("znEppClientWrapper: Unable to construct endpoint");
            return;
        }
        znEppClientAddEndpoint(client, endpoint);
        return;
    }
    case ZN_MMP_CLIENT_CMD_EVENT:
        // An event for a name with no endpoint, such as one handled before its register or after
        // its unregister, is dropped without a log.
        if (ZnEppClientEndpoint* endpoint = znEppClientFindEndpoint(client, name)) {
            client->onEvent(client, endpoint, body.text, static_cast<int32_t>(body.hookNumber), body.call,
                            client->datum);
        }
        return;
    case ZN_MMP_CLIENT_CMD_UNREGISTER:
        znEppClientRemoveEndpoint(client, name);
        return;
    default: {
        char text[96];
        snprintf(text, sizeof text, "znEppClientWrapper: Unknown MMP event %s", body.text);
        toolkitError(text);
        return;
    }
    }
}

} // namespace

void mgcMmpClientEventProc(ZnThread*, void* arg)
{
    auto* client = static_cast<ZnMmpClient*>(arg);
    VELCOR_LOG_DEBUG("mgcMmpClientEventProc");
    while (client->stop == 0) {
        ZnMmpClientMsg message{};
        int received = znMmpClientQueueReceive(&message, 1);
        // Checked right after every receive, so a halt, which wakes the wait, ends the loop before
        // a message already taken is handled.
        if (client->stop != 0) {
            break;
        }
        if (received == ZN_MMP_CLIENT_RECV_FAILED) {
            znThreadSleep(RECEIVE_RETRY_MS);
            continue;
        }
        if (received == ZN_MMP_CLIENT_RECV_OK) {
            handleMessage(client, message.body);
        }
    }
}

ZnMmpClient* znMmpClientConstruct(ZnMmpClient* client, ZnMmpClientRegisterCB onRegister, ZnMmpClientEventCB onEvent,
                                  ZnMmpClientUnregisterCB onUnregister, void* datum)
{
    VELCOR_LOG_DEBUG("znMmpClientConstruct");
    client->onRegister = onRegister;
    client->onEvent = onEvent;
    client->onUnregister = onUnregister;
    client->datum = datum;
    _ZnListZnVoidPtrConstruct(&client->endpoints, &znDefaultAlloc);
    client->stop = 0;
    // Built before the queue opens but started only after both succeed, so a failed construct
    // leaves no running thread.
    if (znThreadConstruct(&client->thread, "Wex Client", WEX_CLIENT_PRIORITY, WEX_CLIENT_STACK,
                          mgcMmpClientEventProc, client) == nullptr) {
        VELCOR_LOG_ERROR("Failed to znThreadConstruct msq");
        _ZnListZnVoidPtrDestruct(&client->endpoints);
        return nullptr;
    }
    if (znMmpClientQueueOpen() < 0) {
        znThreadDestruct(&client->thread);
        _ZnListZnVoidPtrDestruct(&client->endpoints);
        return nullptr;
    }
    znThreadStart(&client->thread);
    return client;
}

void znMmpClientHalt(ZnMmpClient* client)
{
    // The exchange lets only the first halt wake and destruct the thread; later calls return at
    // once.
    if (client->stop.exchange(1) != 0) {
        return;
    }
    // The thread looks at the flag each time a receive returns.
    znMmpClientQueueWake();
    znThreadDestruct(&client->thread);
}

void znMmpClientDestruct(ZnMmpClient* client)
{
    VELCOR_LOG_DEBUG("znMmpClientDestruct");
    // With the thread halted first, nothing else changes the list while it is walked and freed.
    znMmpClientHalt(client);
    for (auto* node = _ZnListZnVoidPtrBegin(&client->endpoints); node != _ZnListZnVoidPtrEnd(&client->endpoints);
         node = node->next) {
        auto* endpoint = static_cast<ZnEppClientEndpoint*>(node->element);
        znMmpClientEndpointDestruct(endpoint);
        znFree(endpoint);
    }
    _ZnListZnVoidPtrClear(&client->endpoints);
}
