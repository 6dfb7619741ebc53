/*
 * Decodes and runs one WAN API command. WAN_keltoapi_common checks the header, echoes it into out,
 * and switches on Cmd. Set commands copy a request record out of cmd.data. Get and query commands
 * go through fill, which copies out->data into a typed record, lets the handler write it, and
 * copies it back. Clear commands take only the slot number. After the handler, outputFields picks
 * the field table for the command, and each field of out->data is traced.
 * WAN_keltoapi_common_locked is the caller that holds lintaroSem around each call.
 */
#include "wan/src/lintaro_in.h"

#include <cstring>
#include <span>

#include "wan/src/wan_commands.h"
#include "wan/src/wan_fields.h"
#include "wan/src/wan_trace.h"

namespace {

// A request record taken out of the command's data part.
template <typename Record>
Record requestRecord(const wan_api_cmd& cmd)
{
    // memcpy copies sizeof(Record) bytes from the start of data, whatever their alignment there.
    // Set handlers get a pointer to this local copy, never to cmd.data.
    Record r;
    std::memcpy(&r, cmd.data, sizeof r);
    return r;
}

// Runs a command that fills an output record, and places it in out's data.
template <typename Record, typename Handler>
uint32_t fill(wan_api_cmd* out, Handler handler)
{
    Record r;
    // The record starts from out's current data, so any bytes the handler leaves alone keep what
    // the caller sent.
    std::memcpy(&r, out->data, sizeof r);
    uint32_t result = handler(&r);
    // The record is copied back even when the handler returns an error, so out->data holds
    // whatever the handler left in it.
    std::memcpy(out->data, &r, sizeof r);
    return result;
}

// The output record's fields for the commands that fill one.
std::span<const WanField> outputFields(uint32_t command)
{
    // Only get and query commands have a table. Sets, clears and unknown codes get an empty span,
    // so nothing after ret is traced for them. Commands 12 and 17 share the statistics layout, and
    // 18 and 19 share the service-info layout.
    switch (command) {
    case 2: return wan_commif_cfg_fields();
    case 3: return wan_commif_info_fields();
    case 4: return wan_cnctdev_path_fields();
    case 6: return wan_eponlink_fields();
    case 9: return wan_ipcnct_fields();
    case 11: return wan_ipcnct_info_fields();
    case 12:
    case 17: return wan_xxcnct_stats_fields();
    case 14: return wan_pppcnct_fields();
    case 16: return wan_pppcnct_info_fields();
    case 18:
    case 19: return wan_cnct_info_fields();
    default: return {};
    }
}

void traceBitMap(const wan_api_cmd& cmd)
{
    // Commands 1, 5, 8 and 13 trace the first word of data as their BitMap. The request record is
    // then copied from the same bytes.
    uint32_t bitmap;
    std::memcpy(&bitmap, cmd.data, sizeof bitmap);
    WAN_TRACE("BitMap=%#lx\n", static_cast<unsigned long>(bitmap));
}

}  // namespace

uint32_t WAN_keltoapi_common(wan_api_cmd cmd, wan_api_cmd* out)
{
    // Checked before any trace or write, so a null out returns WAN_ERR_NULL with nothing logged.
    if (out == nullptr) {
        return WAN_ERR_NULL;
    }
    WAN_TRACE("Parameters IN:\n");
    WAN_TRACE("Cmd=%#lx\n", static_cast<unsigned long>(cmd.Cmd));
    WAN_TRACE("WANDevice{%ld}.WANConnectionDevice{%ld}.WANXxConnection{%ld}\n", static_cast<long>(cmd.WANDevice),
              static_cast<long>(cmd.WANConnectionDevice), static_cast<long>(cmd.WANXxConnection));
    // Commands 18 and 19 accept any WANDevice. Every other command needs WANDevice 1: for example,
    // Cmd 2 with WANDevice 0 returns WAN_ERR_INDEX, and out is left untouched.
    if (cmd.Cmd != 18 && cmd.Cmd != 19 && cmd.WANDevice != 1) {
        return WAN_ERR_INDEX;
    }
    // The header is echoed before the handler runs, so out carries it even on failure. An unknown
    // Cmd also gets the echo before WAN_ERR_VALUE.
    out->Cmd = cmd.Cmd;
    out->WANDevice = cmd.WANDevice;
    out->WANConnectionDevice = cmd.WANConnectionDevice;
    out->WANXxConnection = cmd.WANXxConnection;

    // Slot numbers beyond an int's range are out of range like any other.
    const int N = cmd.WANConnectionDevice <= WAN_SLOT_MAX ? static_cast<int>(cmd.WANConnectionDevice) : -1;
    uint32_t result;
    // For example, a WANConnectionDevice above WAN_SLOT_MAX, such as 0x80000000, reaches the
    // handlers as N = -1 and not as a wrapped negative number. Every case sets result. Only the
    // default returns early, which skips the output trace.
    switch (cmd.Cmd) {
    case 1: {
        traceBitMap(cmd);
        const auto r = requestRecord<wan_commif_cfg>(cmd);
        result = wan_dev_commif_cfg_set(&r);
        break;
    }
    case 2: result = fill<wan_commif_cfg>(out, [](wan_commif_cfg* o) { return wan_dev_commif_cfg_get(o); }); break;
    case 3: result = fill<wan_commif_info>(out, [](wan_commif_info* o) { return wan_dev_commif_info_query(o); }); break;
    case 4:
        result = fill<wan_cnctdev_path>(out, [N](wan_cnctdev_path* o) { return wan_dev_cnctdev_path_query(N, o); });
        break;
    case 5: {
        traceBitMap(cmd);
        const auto r = requestRecord<wan_eponlink_cfg>(cmd);
        result = wan_dev_cnctdev_eponlink_cfg_set(N, &r);
        break;
    }
    case 6:
        result = fill<wan_eponlink_cfg>(out,
                                        [N](wan_eponlink_cfg* o) { return wan_dev_cnctdev_eponlink_cfg_get(N, o); });
        break;
    case 7: result = wan_dev_cnctdev_eponlink_cfg_clr(N); break;
    case 8: {
        traceBitMap(cmd);
        const auto r = requestRecord<wan_ipcnct_cfg>(cmd);
        result = wan_dev_cnctdev_ipcnct_cfg_set(N, &r);
        break;
    }
    case 9:
        result = fill<wan_ipcnct_cfg>(out, [N](wan_ipcnct_cfg* o) { return wan_dev_cnctdev_ipcnct_cfg_get(N, o); });
        break;
    case 10: result = wan_dev_cnctdev_ipcnct_cfg_clr(N); break;
    case 11:
        result =
            fill<wan_ipcnct_info>(out, [N](wan_ipcnct_info* o) { return wan_dev_cnctdev_ipcnct_info_query(N, o); });
        break;
    case 12:
        result =
            fill<wan_xxcnct_stats>(out, [N](wan_xxcnct_stats* o) { return wan_dev_cnctdev_ipcnct_stat_query(N, o); });
        break;
    case 13: {
        traceBitMap(cmd);
        const auto r = requestRecord<wan_pppcnct_cfg>(cmd);
        result = wan_dev_cnctdev_pppcnct_cfg_set(N, &r);
        break;
    }
    case 14:
        result =
            fill<wan_pppcnct_cfg>(out, [N](wan_pppcnct_cfg* o) { return wan_dev_cnctdev_pppcnct_cfg_get(N, o); });
        break;
    case 15: result = wan_dev_cnctdev_pppcnct_cfg_clr(N); break;
    case 16:
        result = fill<wan_pppcnct_info>(out,
                                        [N](wan_pppcnct_info* o) { return wan_dev_cnctdev_pppcnct_info_query(N, o); });
        break;
    case 17:
        result =
            fill<wan_xxcnct_stats>(out, [N](wan_xxcnct_stats* o) { return wan_dev_cnctdev_pppcnct_stat_query(N, o); });
        break;
    case 18:
    case 19: {
        const uint32_t command = cmd.Cmd;
        // The service query takes the command code instead of a slot, so one handler serves both
        // 18 and 19.
        result = fill<wan_cnct_info>(out, [command](wan_cnct_info* o) { return wan_dev_cnctdev_svc_query(command, o); });
        break;
    }
    default: return WAN_ERR_VALUE;
    }

    WAN_TRACE("Parameters OUT:\n");
    WAN_TRACE("ret=%#lx:\n", static_cast<unsigned long>(result));
    // The tables leave out the BitMap, which the output trace skips.
    for (const WanField& f : outputFields(out->Cmd)) {
        wan_field_trace(__func__, __LINE__, f, out->data, false);
    }
    return result;
}
