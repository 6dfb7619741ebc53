#include "gateway/call/velcor_call.h"

#include "gateway/config/velcor_config_active.h"
#include "gateway/log/velcor_log.h"
#include "media/voice/velcor_media.h"
#include "unitstate/tavgw_line.h"

// A player plays a file into a call's bridge. Its source is the second name
// of the account of the call's phone line; a call without a line, or a line
// whose account has no second name, plays nothing.

namespace {

const velcor_config_str* playerSource(const velcor_config* config, const velcor_call* call)
{
    if (!tavgw_line_is_valid(call->acc_id))
        return nullptr;
    const velcor_config_str* source = &config->accounts[call->acc_id].spare_name;
    return source->ptr != nullptr && source->len > 0 ? source : nullptr;
}

}  // namespace

int velcor_call_start_player(velcor_call* call)
{
    const velcor_config_ref config = velcor_config_get_active();
    if (call == nullptr || call->player >= 0 || config == nullptr)
        return -1;
    VELCOR_LOG_DEBUG("%s", __func__);
    if (const velcor_config_str* source = playerSource(config.get(), call)) {
        call->player = velcor_media_player_create(source->ptr);
        if (call->player < 0) {
            VELCOR_LOG_ERROR("unable to create player");
            call->player = -1;
            return -1;
        }
    }
    // A player the bridge refuses would play to nobody: it is destroyed
    // again, or, where the media processor keeps it open, stays the call's,
    // out of the bridge, for the call's end.
    if (call->player >= 0 && call->conf_slot >= 0 &&
        velcor_media_conf_bridge_join(call->conf_slot, call->player) != 0) {
        VELCOR_LOG_ERROR("call %d: the media processor refused player %d in its bridge", static_cast<int>(call->index),
                         static_cast<int>(call->player));
        if (velcor_media_player_destroy(call->player) == 0)
            call->player = -1;
        return -1;
    }
    return call->player;
}

int velcor_call_stop_player(velcor_call* call)
{
    if (call == nullptr)
        return -1;
    // A player the media processor keeps in the bridge, or keeps open,
    // stays the call's, in the bridge as it was, for a later stop or the
    // call's end.
    if (call->player >= 0 && call->conf_slot >= 0) {
        if (velcor_media_conf_bridge_leave(call->conf_slot, call->player) != 0) {
            VELCOR_LOG_ERROR("call %d: the media processor keeps player %d in its bridge",
                             static_cast<int>(call->index), static_cast<int>(call->player));
            return -1;
        }
        if (velcor_media_player_destroy(call->player) != 0) {
            VELCOR_LOG_ERROR("call %d: the media processor keeps player %d", static_cast<int>(call->index),
                             static_cast<int>(call->player));
            velcor_media_conf_bridge_join(call->conf_slot, call->player);
            return -1;
        }
        call->player = -1;
    }
    return 0;
}
