/*
 * Keeps the client's endpoint records: one is built from a name, a line and a package or type
 * string. They are held in a name-keyed list where adding replaces a same-named endpoint and
 * removing tells the owner before the record is freed.
 */
#include <strings.h>

#include <cstring>

#include "core/memory/znalloc.h"
#include "gateway/endpoint/znmmpclient.h"
#include "gateway/log/velcor_log.h"

namespace {

void copyText(char* field, size_t size, const char* text)
{
    if (text == nullptr) {
        text = "";
    }
    // A null text becomes empty; a longer one is cut to size-1 bytes, e.g. a 40-character type
    // keeps 31 in the 32-byte field.
    size_t length = strnlen(text, size - 1);
    memcpy(field, text, length);
    field[length] = '\0';
}

} // namespace

ZnEppClientEndpoint* znMmpClientEndpointConstruct(ZnEppClientEndpoint* endpoint, const char* name, void*, void*,
                                                  const char* packagesOrType, uint32_t line)
{
    VELCOR_LOG_DEBUG("znMmpClientEndpointConstruct");
    // Zeroing leaves the unchosen one of type or packages empty, and termination null until the
    // owner sets it.
    memset(endpoint, 0, sizeof *endpoint);
    if (packagesOrType != nullptr &&
        (strcmp(packagesOrType, "ipphone") == 0 || strcmp(packagesOrType, "analogphone") == 0)) {
        copyText(endpoint->type, sizeof endpoint->type, packagesOrType);
    } else {
        copyText(endpoint->packages, sizeof endpoint->packages, packagesOrType);
    }
    copyText(endpoint->name, sizeof endpoint->name, name);
    endpoint->line_id = line;
    return endpoint;
}

void znMmpClientEndpointDestruct(ZnEppClientEndpoint*) {}

uint32_t znMmpClientEndpointGetLine(ZnMmpClient*, const ZnEppClientEndpoint* endpoint)
{
    return endpoint->line_id;
}

ZnEppClientEndpoint* znEppClientFindEndpoint(ZnMmpClient* client, const char* name)
{
    for (auto* node = _ZnListZnVoidPtrBegin(&client->endpoints); node != _ZnListZnVoidPtrEnd(&client->endpoints);
         node = node->next) {
        auto* endpoint = static_cast<ZnEppClientEndpoint*>(node->element);
        // Exact, case-sensitive match, walked in registration order.
        if (strcmp(endpoint->name, name) == 0) {
            return endpoint;
        }
    }
    return nullptr;
}

int znEppClientAddEndpoint(ZnMmpClient* client, ZnEppClientEndpoint* endpoint)
{
    VELCOR_LOG_DEBUG("znEppClientAddEndpoint");
    // The old record's unregister callback runs before the new one's register, so adds made here
    // never leave two endpoints of one name.
    znEppClientRemoveEndpoint(client, endpoint->name);
    _ZnListZnVoidPtrPushBack(&client->endpoints, endpoint);
    return client->onRegister(client, endpoint, client->datum);
}

void znEppClientRemoveEndpoint(ZnMmpClient* client, const char* name)
{
    VELCOR_LOG_DEBUG("znEppClientRemoveEndpoint");
    ZnEppClientEndpoint* endpoint = znEppClientFindEndpoint(client, name);
    if (endpoint == nullptr) {
        return;
    }
    // The owner is told while the record is still listed and allocated.
    client->onUnregister(client, endpoint, client->datum);
    _ZnListZnVoidPtrRemove(&client->endpoints, endpoint);
    znMmpClientEndpointDestruct(endpoint);
    znFree(endpoint);
}
