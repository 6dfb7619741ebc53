#include "gateway/call/velcor_call.h"

#include "gateway/call/velcor_call_lock.h"
#include "unitstate/tavgw_line.h"
#include "gateway/log/velcor_log.h"

#include <atomic>
#include <cstring>

namespace {

// The IP line a command worker last gave the call, 0 for none.
int32_t ipLineOf(velcor_call* call)
{
    return std::atomic_ref<int32_t>(call->ip_line).load();
}

}  // namespace

velcor_call* velcor_call_find_by_line(int line)
{
    if (line < 0)
        return nullptr;
    for (velcor_call* call = velcor_call_next(nullptr); call != nullptr; call = velcor_call_next(call)) {
        if (call->acc_id == line)
            return call;
    }
    return nullptr;
}

velcor_call* velcor_call_find_by_name(const char* name)
{
    // No termination has an empty name: a record without one is no call's.
    if (name == nullptr || *name == '\0')
        return nullptr;
    for (velcor_call* call = velcor_call_next(nullptr); call != nullptr; call = velcor_call_next(call)) {
        if (std::strcmp(call->name, name) == 0)
            return call;
    }
    return nullptr;
}

int velcor_call_get_ip_line_from_line_id(int line)
{
    // Under the line lock that a join, a leave and the records' allocation
    // and free take; the IP line from the call's word for it, not from its
    // session, which a command worker may be closing.
    std::lock_guard<std::mutex> lock(velcor_call_line_mutex());
    velcor_call* call = velcor_call_find_by_line(line);
    if (call == nullptr) {
        VELCOR_LOG_WARNING("Get Call Failed By acc_id : %d!", line);
        return TAVGW_NO_LINE;
    }
    const int32_t ipLine = ipLineOf(call);
    if (ipLine == 0) {
        VELCOR_LOG_WARNING("Get Call Failed By acc_id : %d  Reason: the call has no IP line!", line);
        return TAVGW_NO_LINE;
    }
    VELCOR_LOG_DEBUG("Get Ip Line : %d From Phone_line : %d!", ipLine, line);
    return ipLine;
}

int velcor_call_get_vbd_params(int line, velcor_media_vbd_params* out)
{
    std::lock_guard<std::mutex> lock(velcor_call_line_mutex());
    const velcor_call* call = velcor_call_find_by_line(line);
    if (call == nullptr)
        return -1;
    *out = call->vbd;
    return 0;
}

std::shared_ptr<const velcor_config> velcor_call_get_config(int line)
{
    std::lock_guard<std::mutex> lock(velcor_call_line_mutex());
    const velcor_call* call = velcor_call_find_by_line(line);
    return call != nullptr ? call->config : nullptr;
}

int velcor_call_get_line_from_ip_line(int ip_line)
{
    std::lock_guard<std::mutex> lock(velcor_call_line_mutex());
    for (velcor_call* call = velcor_call_next(nullptr); call != nullptr; call = velcor_call_next(call)) {
        const int32_t ipLine = ipLineOf(call);
        if (ipLine != 0 && ipLine == ip_line)
            // A call that has a session but no joined line has no phone line
            // either; its -1 would read as a line to the callers.
            return tavgw_line_is_valid(call->acc_id) ? call->acc_id : TAVGW_NO_LINE;
    }
    return TAVGW_NO_LINE;
}
