#include "gateway/call/velcor_call.h"

#include "gateway/call/velcor_call_lock.h"
#include "gateway/log/velcor_log.h"
#include "media/voice/velcor_media.h"
#include "media/voice/velcor_media_active.h"

#include <cstring>

namespace {

// The records start holding nothing: with a zeroed record the start-up reset
// would destroy bridge 0 and player 0, which no call created.
velcor_call_manager_t emptyTable()
{
    velcor_call_manager_t table{};
    for (uint32_t i = 0; i < VELCOR_CALL_MAX; ++i) {
        table.calls[i].index = i;
        table.calls[i].acc_id = -1;
        table.calls[i].media_index = -1;
        table.calls[i].conf_slot = -1;
        table.calls[i].role = 1;
        table.calls[i].player = -1;
        table.calls[i].remote_acc_id = -1;
        table.calls[i].ways = VELCOR_CALL_BOTH_WAYS;
    }
    return table;
}

// The rtp_idx of a record whose termination is gone while the media
// processor still holds part of its media: no link has it.
constexpr uint32_t kLeftOver = UINT32_MAX;

// Under the line lock: what the record holds let go of, its phone line last
// (out of its media once the bridge is gone). The record is free once all
// of it is; else it stays, with no name, holding what the media processor
// kept, for a later try.
int releaseLocked(velcor_call* call)
{
    if (velcor_call_reset(call) == 0 && velcor_call_leave_local_call_locked(call, call->acc_id) == 0) {
        call->valid = 0;
        call->config.reset();
        call->codecs.reset();
        if (velcor_call_manager.count > 0)
            --velcor_call_manager.count;
        return 0;
    }
    call->rtp_idx = kLeftOver;
    VELCOR_LOG_ERROR("call %d is kept until the media processor lets go of its media", static_cast<int>(call->index));
    return -1;
}

}  // namespace

velcor_call_manager_t velcor_call_manager = emptyTable();

velcor_call* velcor_call_alloc(uint32_t rtp_idx)
{
    VELCOR_LOG_DEBUG("Allocating call for rtp_idx=%d", static_cast<int>(rtp_idx));
    std::lock_guard<std::mutex> lock(velcor_call_line_mutex());
    for (velcor_call& left : velcor_call_manager.calls) {
        if (left.valid == 1 && left.rtp_idx == kLeftOver)
            releaseLocked(&left);
    }
    for (uint32_t i = 0; i < VELCOR_CALL_MAX; ++i) {
        velcor_call* call = &velcor_call_manager.calls[i];
        if (call->valid == 1)
            continue;
        // The rest of the record is in the reset state its last free left.
        call->valid = 1;
        call->rtp_idx = rtp_idx;
        call->index = i;
        call->local = velcor_media_get_local_sockaddr(static_cast<int32_t>(rtp_idx));
        call->jitter = velcor_media_jitter_in_force();
        call->conf_slot = velcor_media_conf_bridge_create();
        call->player = -1;
        call->acc_id = -1;
        // From the table the call's link keeps (the caller's hold), set under
        // the line lock that the media processor's event thread reads it under.
        velcor_media_codec_get_vbd_params("PCMA", &call->vbd);
        call->config = velcor_media_active_config();
        call->codecs.reset(velcor_media_codecs_keep(), velcor_media_codecs_release);
        ++velcor_call_manager.count;
        VELCOR_LOG_DEBUG("allocated call %d velcor_call_manager.count: %u", static_cast<int>(i),
                         velcor_call_manager.count);
        return call;
    }
    VELCOR_LOG_ERROR("Unable to allocate call for rtp_idx=%d", static_cast<int>(rtp_idx));
    return nullptr;
}

bool velcor_call_left_over(const velcor_call* call)
{
    return call->valid == 1 && call->rtp_idx == kLeftOver;
}

velcor_call* tavgw_call_find(int id)
{
    if (id >= 0 && static_cast<uint32_t>(id) < VELCOR_CALL_MAX && velcor_call_manager.calls[id].valid == 1)
        return &velcor_call_manager.calls[id];
    VELCOR_LOG_ERROR("call %d not found", id);
    return nullptr;
}

int tavgw_call_free(velcor_call* call)
{
    VELCOR_LOG_DEBUG("freeing call %d valid: %d velcor_call_manager.count: %u", static_cast<int>(call->index),
                     call->valid, velcor_call_manager.count);
    std::lock_guard<std::mutex> lock(velcor_call_line_mutex());
    return releaseLocked(call);
}

int velcor_call_reset(velcor_call* call)
{
    const uint32_t index = call->index;
    int result = velcor_call_media_channel_deinit(call);
    call->index = index;
    std::memset(call->name, 0, sizeof call->name);
    call->media_index = -1;
    call->role = 1;
    if (call->player >= 0) {
        if (velcor_media_player_destroy(call->player) == 0)
            call->player = -1;
        else
            result = -1;
    }
    call->remote_acc_id = -1;
    call->ways = VELCOR_CALL_BOTH_WAYS;
    call->has_nt_jit = 0;
    return result;
}

void velcor_call_reset_all()
{
    for (velcor_call& call : velcor_call_manager.calls)
        velcor_call_reset(&call);
}

uint32_t velcor_call_get_index(const velcor_call* call)
{
    return call->index;
}

velcor_call* velcor_call_next(const velcor_call* call)
{
    uint32_t i = call == nullptr ? 0 : call->index + 1;
    for (; i < VELCOR_CALL_MAX; ++i) {
        if (velcor_call_manager.calls[i].valid != 0)
            return &velcor_call_manager.calls[i];
    }
    return nullptr;
}

uint32_t tavgw_call_get_role(int id)
{
    const velcor_call* call = tavgw_call_find(id);
    if (call == nullptr) {
        VELCOR_LOG_ERROR("call not found");
        return 1;
    }
    return call->role;
}

int32_t tavgw_call_get_acc_id(int id)
{
    const velcor_call* call = tavgw_call_find(id);
    if (call == nullptr) {
        VELCOR_LOG_ERROR("call not found");
        return -1;
    }
    return call->acc_id;
}

uint32_t tavgw_call_get_media_status(int id)
{
    const velcor_call* call = tavgw_call_find(id);
    if (call == nullptr) {
        VELCOR_LOG_ERROR("call not found");
        return 4;
    }
    return call->media_status;
}

int tavgw_call_hangup(velcor_call* call)
{
    VELCOR_LOG_DEBUG("ending call: %d", static_cast<int>(call->index));
    return tavgw_call_free(call);
}

void tavgw_call_hangup_all()
{
    for (velcor_call* call = velcor_call_next(nullptr); call != nullptr; call = velcor_call_next(call))
        tavgw_call_hangup(call);
}

int tavgw_call_init()
{
    velcor_call_reset_all();
    // The media processor starts holding nothing of a call, whatever a
    // record kept before.
    std::lock_guard<std::mutex> lock(velcor_call_line_mutex());
    velcor_call_manager = emptyTable();
    return 0;
}

void tavgw_call_shutdown()
{
    VELCOR_LOG_DEBUG("shutting down the call records");
}
