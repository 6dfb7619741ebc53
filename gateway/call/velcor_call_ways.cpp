#include "gateway/call/velcor_call_ways.h"

#include "gateway/log/velcor_log.h"
#include "media/mmp/mmp_cmd.h"
#include "media/voice/velcor_media.h"

#include <memory>

namespace {

static_assert(VELCOR_CALL_TO_FAR_END == VELCOR_MEDIA_DIRECTION_SEND &&
                  VELCOR_CALL_FROM_FAR_END == VELCOR_MEDIA_DIRECTION_RECEIVE &&
                  VELCOR_CALL_BOTH_WAYS == VELCOR_MEDIA_DIRECTION_BOTH,
              "a call's ways are its IP line's direction word");

uint32_t directionOf(const velcor_media_session* session)
{
    return session->info.ip_direction != 0 ? session->info.ip_direction : VELCOR_MEDIA_DIRECTION_BOTH;
}

// The call's session opened anew with its IP line in that direction, from
// the same streams and start; when the media processor refuses, the line it
// had is opened again. -1 for that refusal.
int reopen(velcor_call* call, uint32_t direction)
{
    auto info = std::make_unique<velcor_media_session_info>(call->session->info);
    info->phone_line = call->acc_id;
    info->ip_direction = direction;
    const timeval started = call->session->start_time;
    if (velcor_call_media_session_replace(call, info.get()) != 0) {
        VELCOR_LOG_ERROR("call %d: no IP line in direction %u", static_cast<int>(call->index), direction);
        return -1;
    }
    call->session->start_time = started;
    return 0;
}

// Puts the call's IP line where its ways want it: in their direction, and
// in the bridge or out of it. -1 when the media processor refused a step;
// *reopened tells whether the line was opened anew.
int apply(velcor_call* call, bool* reopened)
{
    if (call->session == nullptr || call->session->info.local_call >= 0)
        return 0;
    const uint32_t direction = velcor_call_ip_direction(call);
    if (directionOf(call->session) != direction) {
        *reopened = true;
        if (reopen(call, direction) != 0)
            return -1;
    }
    if (!velcor_call_ip_line_bridged(call))
        return velcor_call_ip_line_leave(call);
    return velcor_call_ip_line_join(call);
}

}  // namespace

uint32_t velcor_call_ip_direction(const velcor_call* call)
{
    if (call->ways != VELCOR_CALL_NO_WAY)
        return call->ways;
    return call->session != nullptr ? directionOf(call->session) : VELCOR_MEDIA_DIRECTION_BOTH;
}

int velcor_call_ip_line_join(velcor_call* call)
{
    if (call->session == nullptr || call->ip_bridged != 0)
        return 0;
    if (mmp_join_call(call->conf_slot, velcor_media_session_get_line_id(call->session)) != 0)
        return -1;
    call->ip_bridged = 1;
    return 0;
}

int velcor_call_ip_line_leave(velcor_call* call)
{
    if (call->session == nullptr || call->ip_bridged == 0)
        return 0;
    if (mmp_leave_call(call->conf_slot, velcor_media_session_get_line_id(call->session)) != 0)
        return -1;
    call->ip_bridged = 0;
    return 0;
}

bool velcor_call_ip_line_bridged(const velcor_call* call)
{
    return call->ways != VELCOR_CALL_NO_WAY;
}

int velcor_call_set_ways(velcor_call* call, uint32_t ways)
{
    if (call == nullptr)
        return 0;
    VELCOR_LOG_DEBUG("call %d: media ways %u -> %u", static_cast<int>(call->index), call->ways, ways);
    const uint32_t before = call->ways;
    call->ways = ways;
    bool reopened = false;
    if (apply(call, &reopened) == 0)
        return reopened ? 1 : 0;
    call->ways = before;
    apply(call, &reopened);
    return -1;
}
