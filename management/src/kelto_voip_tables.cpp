/*
 * Declares every voice table as data for the engine in kelto_voip_table. Each column array maps a
 * record field, whose offset and size come from KELTO_VOIP_COLUMN, to the store's mask bit and to
 * a bit of the setter's bitmap. Each VoipTable adds the store table id, the number of keys and the
 * mask that voipGet passes to the store. Array order is the order of copies and trace lines, and
 * voipTables lists the 24 tables in one static array.
 */
#include "management/src/kelto_voip_tables.h"

#include <cstddef>

#include "management/src/kelto_api_voip.h"
#include "platform/midware/midwaretables_dev.h"

namespace {

// The only column has bitmapBit -1, so voipSet writes nothing and sends mask 0 for any bitmap;
// only voipSetAll stores NumOfPRO.
constexpr VoipColumn VOIP_SERVICE_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_service_info, NumOfPRO, VoipKind::number, 1, -1, VOIP_TRACE_BOTH),
};

// Mask bits 1 to 4 follow array order, and no column has a bitmap bit, so voipSet cannot change
// this table while voipGet and voipSetAll still reach every column.
constexpr VoipColumn VOIP_CAPABILITIES_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_capabilities, DigitMap, VoipKind::number, 1, -1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_capabilities, Heartbeat, VoipKind::number, 2, -1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_capabilities, pro, VoipKind::number, 3, -1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_capabilities, switch_, VoipKind::number, 4, -1, VOIP_TRACE_BOTH),
};

// With keyCount 2, keys sit at bytes 4 and 8; codec_text is copied as text at the narrower of its
// record and layout widths, while the two numbers are narrowed or widened.
constexpr VoipColumn VOIP_CAPABILITY_CODECS_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_capabilities_codec, entry_id, VoipKind::number, 2, -1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_capabilities_codec, codec_value, VoipKind::number, 3, -1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_capabilities_codec, codec_text, VoipKind::text, 4, -1, VOIP_TRACE_BOTH),
};

// Bitmap bit n maps to mask bit n + 2 throughout: bitmap 0x81 selects DigitMapEnable and
// NoAnswerTimer and gives mask 0x4 | 0x200 = 0x204.
constexpr VoipColumn VOIP_PROFILE_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_profile, DigitMapEnable, VoipKind::number, 2, 0, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_profile, DigitMap, VoipKind::text, 3, 1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_profile, StartDigitTimer, VoipKind::number, 4, 2, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_profile, StartDigitTimerShort, VoipKind::number, 5, 3, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_profile, StartDigitTimerLong, VoipKind::number, 6, 4, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_profile, HangingReminderToneTime, VoipKind::number, 7, 5, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_profile, BusyToneTimer, VoipKind::number, 8, 6, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_profile, NoAnswerTimer, VoipKind::number, 9, 7, VOIP_TRACE_BOTH),
};

// enable and status are bitmap bits 0 and 1 and mask bits 3 and 4; the table's get mask 0x10 is 1
// << 4, the status bit.
constexpr VoipColumn VOIP_LINE_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_line_info, enable, VoipKind::number, 3, 0, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_info, status, VoipKind::number, 4, 1, VOIP_TRACE_BOTH),
};

// EntryId and Codec carry only VOIP_TRACE_GET, so a traced voipSet that writes them prints no IN
// line for them. The get mask 0x60 is bits 5 and 6, these same two columns.
constexpr VoipColumn VOIP_LINE_CODEC_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_line_codec, Priority, VoipKind::number, 4, 0, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_codec, EntryId, VoipKind::number, 5, 1, VOIP_TRACE_GET),
    KELTO_VOIP_COLUMN(kelto_voip_line_codec, Codec, VoipKind::number, 6, 2, VOIP_TRACE_GET),
    KELTO_VOIP_COLUMN(kelto_voip_line_codec, PacketizationPeriod, VoipKind::text, 7, 3, VOIP_TRACE_BOTH),
};

// Mask bits run 3 to 7 for bitmap bits 0 to 4, then cross over: SilenceCompression is mask bit 9
// and rfc2833_mode is mask bit 8, so bitmap 0x40 gives mask 0x100. Array order keeps
// SilenceCompression's copy and trace line first. The get mask 0x40 is bit 6,
// EchoCancellationInUse.
constexpr VoipColumn VOIP_LINE_PROCESSING_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_line_voice_processing, TransmitGain, VoipKind::number, 3, 0, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_voice_processing, ReceiveGain, VoipKind::number, 4, 1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_voice_processing, EchoCancellationEnable, VoipKind::number, 5, 2,
                      VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_voice_processing, EchoCancellationInUse, VoipKind::number, 6, 3, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_voice_processing, EchoCancellationTail, VoipKind::number, 7, 4, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_voice_processing, SilenceCompression, VoipKind::number, 9, 5, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_voice_processing, rfc2833_mode, VoipKind::number, 8, 6, VOIP_TRACE_BOTH),
};

// All fifteen counters have bitmapBit -1. The get mask 0x3FFF0 covers bits 4 to 17, the fourteen
// columns from PacketsSent to TotalCallTime, and leaves out ResetStatistics at bit 3.
constexpr VoipColumn VOIP_LINE_STATS_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_line_stats, ResetStatistics, VoipKind::number, 3, -1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_stats, PacketsSent, VoipKind::number, 4, -1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_stats, PacketsReceived, VoipKind::number, 5, -1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_stats, BytesSent, VoipKind::number, 6, -1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_stats, BytesReceived, VoipKind::number, 7, -1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_stats, PacketsLost, VoipKind::number, 8, -1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_stats, IncomingCallsReceived, VoipKind::number, 9, -1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_stats, IncomingCallsAnswered, VoipKind::number, 10, -1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_stats, IncomingCallsConnected, VoipKind::number, 11, -1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_stats, IncomingCallsFailed, VoipKind::number, 12, -1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_stats, OutgoingCallsAttempted, VoipKind::number, 13, -1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_stats, OutgoingCallsAnswered, VoipKind::number, 14, -1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_stats, OutgoingCallsConnected, VoipKind::number, 15, -1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_stats, OutgoingCallsFailed, VoipKind::number, 16, -1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_line_stats, TotalCallTime, VoipKind::number, 17, -1, VOIP_TRACE_BOTH),
};

// Bitmap bit n is mask bit n + 2 from ProxyServIp (0 to 2) through SessionUpdateTimer (25 to 27).
// extension_1 and extension_2 take mask bits 28 and 29 with no bitmap bit, and closing_on_off,
// bitmap bit 26, jumps to mask bit 30, so bitmap 1 << 26 gives mask 0x40000000. SessionUpdateTimer
// traces only in voipSet, and the last three columns never trace.
constexpr VoipColumn VOIP_PROFILE_SIP_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, ProxyServIp, VoipKind::text, 2, 0, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, ProxyServComPortNo, VoipKind::number, 3, 1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, ProxyServerTransport, VoipKind::number, 4, 2, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, BackupSipProxyServIp, VoipKind::text, 5, 3, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, BackupSipProxyServComPortNo, VoipKind::number, 6, 4, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, BackupProxyServerTransport, VoipKind::number, 7, 5, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, RegServIP, VoipKind::text, 8, 6, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, RegServComPortNo, VoipKind::number, 9, 7, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, RegistrarServerTransport, VoipKind::number, 10, 8, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, BackupRegServIp, VoipKind::text, 11, 9, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, BackupRegServComPortNo, VoipKind::number, 12, 10, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, standbyRegistrarServerTransport, VoipKind::number, 13, 11, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, OutBoundServIP, VoipKind::text, 14, 12, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, OutBoundServPortNo, VoipKind::number, 15, 13, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, StandbyOutBoundServIP, VoipKind::text, 16, 14, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, StandbyOutBoundServPortNo, VoipKind::number, 17, 15, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, UserAgentDomain, VoipKind::text, 18, 16, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, UserAgentPort, VoipKind::number, 19, 17, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, UserAgentTransport, VoipKind::number, 20, 18, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, VLANIDMark, VoipKind::number, 21, 19, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, X_CT_COM_802_1, VoipKind::number, 22, 20, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, DSCPMark, VoipKind::number, 23, 21, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, HeartbeatSwitch, VoipKind::number, 24, 22, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, HeartbeatCycle, VoipKind::number, 25, 23, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, HeartbeatCount, VoipKind::number, 26, 24, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, SessionUpdateTimer, VoipKind::number, 27, 25, VOIP_TRACE_SET),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, extension_1, VoipKind::text, 28, -1, 0),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, extension_2, VoipKind::text, 29, -1, 0),
    KELTO_VOIP_COLUMN(kelto_voip_sip_cfg, closing_on_off, VoipKind::number, 30, 26, 0),
};

// Every column traces only in voipSet, so a traced voipGet prints no field lines for this table.
// SIPUserPassword is VoipKind::secret, so its IN line shows what keltoTraceSecret writes, never
// the password bytes.
constexpr VoipColumn VOIP_LINE_SIP_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_line_sip, SIPUserName, VoipKind::text, 3, 0, VOIP_TRACE_SET),
    KELTO_VOIP_COLUMN(kelto_voip_line_sip, SIPUserPassword, VoipKind::secret, 4, 1, VOIP_TRACE_SET),
    KELTO_VOIP_COLUMN(kelto_voip_line_sip, id, VoipKind::text, 5, 2, VOIP_TRACE_SET),
};

// All 27 columns keep bitmap bit n at mask bit n + 2, from MGC (0 to 2) to AuthenticationMethID
// (26 to 28). MessageEncodingType, DeviceID and RTPPrefix trace only in voipSet.
constexpr VoipColumn VOIP_PROFILE_H248_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, MGC, VoipKind::text, 2, 0, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, MGCPort, VoipKind::number, 3, 1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, StandbyMGC, VoipKind::text, 4, 2, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, StandbyMGCPort, VoipKind::number, 5, 3, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, MediaGatewayPort, VoipKind::number, 6, 4, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, MessageEncodingType, VoipKind::number, 7, 5, VOIP_TRACE_SET),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, DeviceID, VoipKind::text, 8, 6, VOIP_TRACE_SET),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, DeviceIDType, VoipKind::number, 9, 7, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, PhysicalTermIDConfigMethod, VoipKind::number, 10, 8, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, PhysicalTermIDPrefix, VoipKind::text, 11, 9, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, PhysicalTermIDAddLen, VoipKind::number, 12, 10, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, RTPPrefix, VoipKind::text, 13, 11, VOIP_TRACE_SET),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, EphemeralTermIDAddLen, VoipKind::number, 14, 12, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, EphemeralTermIDUniform, VoipKind::number, 15, 13, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, EphemeralTermIDStart, VoipKind::number, 16, 14, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, ThreeHandShake, VoipKind::number, 17, 15, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, LongTimer, VoipKind::number, 18, 16, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, PendingTimerInit, VoipKind::number, 19, 17, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, RetranIntervalTimer, VoipKind::number, 20, 18, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, MaxRetranCount, VoipKind::number, 21, 19, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, HeartbeatMode, VoipKind::number, 22, 20, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, HeartbeatCycle, VoipKind::number, 23, 21, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, HeartbeatCount, VoipKind::number, 24, 22, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, RegisterCount, VoipKind::number, 25, 23, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, RegisterCycle, VoipKind::number, 26, 24, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, MandatoryRegister, VoipKind::number, 27, 25, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_h248_cfg, AuthenticationMethID, VoipKind::number, 28, 26, VOIP_TRACE_BOTH),
};

// One text column with no generic trace; its table keeps three keys and reads with every mask bit.
constexpr VoipColumn VOIP_LINE_H248_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_line_h248, text, VoipKind::text, 3, 0, 0),
};

// Bitmap bits 0 to 2 map to mask bits 2 to 4; bitmap 0x5 writes t38enable and facChWay with mask
// 0x14.
constexpr VoipColumn VOIP_FAX_T38_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_fax_t38, t38enable, VoipKind::number, 2, 0, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_fax_t38, faxmodemctrl, VoipKind::number, 3, 1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_fax_t38, facChWay, VoipKind::number, 4, 2, VOIP_TRACE_BOTH),
};

// NumPlan through conversion follow bitmap bit n to mask bit n + 2. numLength and extension have
// no bitmap bit, so only voipSetAll writes them, and extension never traces.
constexpr VoipColumn VOIP_NUMBERING_PLAN_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_numbering_plan, NumPlan, VoipKind::text, 2, 0, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_numbering_plan, NumPrefix, VoipKind::text, 3, 1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_numbering_plan, matchType, VoipKind::number, 4, 2, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_numbering_plan, conversion, VoipKind::number, 5, 3, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_numbering_plan, numLength, VoipKind::number, 6, -1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_numbering_plan, extension, VoipKind::text, 7, -1, 0),
};

// No column can be written by voipSet or traced. The get mask 0x30 is bits 4 and 5, RegistResult
// and Reason.
constexpr VoipColumn VOIP_IAD_DIAGNOSTICS_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_iad_diagnostic, IADDiagnosticsState, VoipKind::number, 2, -1, 0),
    KELTO_VOIP_COLUMN(kelto_voip_iad_diagnostic, TestServe, VoipKind::number, 3, -1, 0),
    KELTO_VOIP_COLUMN(kelto_voip_iad_diagnostic, RegistResult, VoipKind::number, 4, -1, 0),
    KELTO_VOIP_COLUMN(kelto_voip_iad_diagnostic, Reason, VoipKind::number, 5, -1, 0),
};

// Bitmap bits 0 to 2 map to mask bits 2 to 4, and none of the three traces.
constexpr VoipColumn VOIP_RTP_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_rtp, VLANIDMark, VoipKind::number, 2, 0, 0),
    KELTO_VOIP_COLUMN(kelto_voip_rtp, Mark_802_1p, VoipKind::number, 3, 1, 0),
    KELTO_VOIP_COLUMN(kelto_voip_rtp, DSCPMark, VoipKind::number, 4, 2, 0),
};

// The same shift by two: bitmap 0x2 writes ControlType with mask 0x8.
constexpr VoipColumn VOIP_G711FAX_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_g711fax, Enable, VoipKind::number, 2, 0, 0),
    KELTO_VOIP_COLUMN(kelto_voip_g711fax, ControlType, VoipKind::number, 3, 1, 0),
};

// A single column in a two-key table that is read with every mask bit.
constexpr VoipColumn VOIP_PHYINTERFACE_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_phyinterface, interfaceid, VoipKind::number, 2, 0, 0),
};

// The test selector column has no record field, so voipGet and voipSetAll skip it. voipSet with
// bitmap bit 1 still sets mask bit 3 (0x8) and leaves that column's row bytes at 0. The get mask
// 0x10 is bit 4, PhoneConnectivity.
constexpr VoipColumn VOIP_PHYINTERFACE_TESTS_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_phyinterface_test, TestState, VoipKind::number, 2, 0, 0),
    VoipColumn{"test selector", 0, 0, 3, 1, VoipKind::number, 0},
    KELTO_VOIP_COLUMN(kelto_voip_phyinterface_test, PhoneConnectivity, VoipKind::number, 4, 2, 0),
};

// Written out by hand because each column is one 4-byte element of the status array: element i
// sits at the array's offset plus 4i with mask bit i + 1, so status[2] is 8 bytes in with mask bit
// 3. None has a bitmap bit, and none traces.
constexpr VoipColumn VOIP_STATUS_COLUMNS[] = {
    VoipColumn{"status[0]", static_cast<uint16_t>(offsetof(kelto_voip_status, status) + 4 * 0), 4, 1, -1,
               VoipKind::number, 0},
    VoipColumn{"status[1]", static_cast<uint16_t>(offsetof(kelto_voip_status, status) + 4 * 1), 4, 2, -1,
               VoipKind::number, 0},
    VoipColumn{"status[2]", static_cast<uint16_t>(offsetof(kelto_voip_status, status) + 4 * 2), 4, 3, -1,
               VoipKind::number, 0},
    VoipColumn{"status[3]", static_cast<uint16_t>(offsetof(kelto_voip_status, status) + 4 * 3), 4, 4, -1,
               VoipKind::number, 0},
};

// Bitmap bit n is mask bit n + 1 here; the table has keyCount 0, so keyedRow writes no key words.
constexpr VoipColumn VOIP_SERVER_MANAGEMENT_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_servermanagement, restart, VoipKind::number, 1, 0, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_servermanagement, protocol, VoipKind::number, 2, 1, VOIP_TRACE_BOTH),
};

// The same n + 1 shift as the other keyless tables; the three text columns are copied at the
// narrower width.
constexpr VoipColumn VOIP_PROTOCOL_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_protocol_cfg, dns, VoipKind::text, 1, 0, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_protocol_cfg, backDns, VoipKind::text, 2, 1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_protocol_cfg, deviceName, VoipKind::text, 3, 2, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_protocol_cfg, regMode, VoipKind::number, 4, 3, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_protocol_cfg, mediaPort, VoipKind::number, 5, 4, VOIP_TRACE_BOTH),
};

// volInput comes first in the array though its bits are higher (bitmap 1, mask 2), so its copy and
// trace line come before volOutput's. Bitmap 0x1 writes only volOutput, with mask 0x2.
constexpr VoipColumn VOIP_VOLUME_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_volume, volInput, VoipKind::number, 2, 1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_volume, volOutput, VoipKind::number, 1, 0, VOIP_TRACE_BOTH),
};

// Bitmap bits 0 to 13 map to mask bits 1 to 14 across the fourteen columns.
constexpr VoipColumn VOIP_ADVANCED_COLUMNS[] = {
    KELTO_VOIP_COLUMN(kelto_voip_advanced_cfg, faxSdp, VoipKind::number, 1, 0, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_advanced_cfg, DTMF, VoipKind::number, 2, 1, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_advanced_cfg, digMaxTime, VoipKind::number, 3, 2, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_advanced_cfg, digMinTime, VoipKind::number, 4, 3, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_advanced_cfg, hangTime, VoipKind::number, 5, 4, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_advanced_cfg, delayTime, VoipKind::number, 6, 5, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_advanced_cfg, addServiceCtrl, VoipKind::number, 7, 6, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_advanced_cfg, callIdCtrl, VoipKind::number, 8, 7, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_advanced_cfg, heartbeatLevel, VoipKind::number, 9, 8, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_advanced_cfg, warnLastTime, VoipKind::number, 10, 9, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_advanced_cfg, warnInterval, VoipKind::number, 11, 10, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_advanced_cfg, warnCount, VoipKind::number, 12, 11, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_advanced_cfg, shortTime, VoipKind::number, 13, 12, VOIP_TRACE_BOTH),
    KELTO_VOIP_COLUMN(kelto_voip_advanced_cfg, lontTime, VoipKind::number, 14, 13, VOIP_TRACE_BOTH),
};

}  // namespace

// Each table is {store table id, keyCount, get mask, columns}; a get mask of 0xFFFFFFFF asks for
// every bit, and keyCount 1 puts one key at byte 4.
const VoipTable VOIP_SERVICE = {MIDWARE_TABLE_VOICESERVICE, 1, 0xFFFFFFFF, VOIP_SERVICE_COLUMNS};
const VoipTable VOIP_CAPABILITIES = {MIDWARE_TABLE_VOICESERVICE_CAPABILITIES, 1, 0xFFFFFFFF, VOIP_CAPABILITIES_COLUMNS};
const VoipTable VOIP_CAPABILITY_CODECS = {MIDWARE_TABLE_VOICESERVICE_CAPABILITIES_CODECS, 2, 0xFFFFFFFF,
                                          VOIP_CAPABILITY_CODECS_COLUMNS};
// A get mask of 0 goes to midware_get_entry as is, the same mask voipFreeIndex uses for its
// probes.
const VoipTable VOIP_PROFILE = {MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE, 2, 0, VOIP_PROFILE_COLUMNS};
// Three keys, at bytes 4, 8 and 12.
const VoipTable VOIP_LINE = {MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE, 3, 0x10, VOIP_LINE_COLUMNS};
// Four keys fill bytes 4 to 19. keyedRow drops any fifth key, and voipFreeIndex, which keeps at
// most three keys, puts its index in the fourth place.
const VoipTable VOIP_LINE_CODEC = {MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_CODEC_LIST, 4, 0x60,
                                   VOIP_LINE_CODEC_COLUMNS};
const VoipTable VOIP_LINE_PROCESSING = {MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_VOICEPROCESSING, 3, 0x40,
                                        VOIP_LINE_PROCESSING_COLUMNS};
// Counters are read with the mask 0x3FFF0 explained at the column array.
const VoipTable VOIP_LINE_STATS = {MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_STATS, 3, 0x3FFF0,
                                   VOIP_LINE_STATS_COLUMNS};
const VoipTable VOIP_PROFILE_SIP = {MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_SIP, 2, 0, VOIP_PROFILE_SIP_COLUMNS};
const VoipTable VOIP_LINE_SIP = {MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_SIP, 3, 0, VOIP_LINE_SIP_COLUMNS};
const VoipTable VOIP_PROFILE_H248 = {MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_H248, 2, 0, VOIP_PROFILE_H248_COLUMNS};
const VoipTable VOIP_LINE_H248 = {MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_H248, 3, 0xFFFFFFFF,
                                  VOIP_LINE_H248_COLUMNS};
const VoipTable VOIP_FAX_T38 = {MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_FAXT38, 2, 0, VOIP_FAX_T38_COLUMNS};
const VoipTable VOIP_NUMBERING_PLAN = {MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_NUMBERINGPLAN, 2, 0,
                                       VOIP_NUMBERING_PLAN_COLUMNS};
const VoipTable VOIP_IAD_DIAGNOSTICS = {MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_IADDIAGNOSTICS, 2, 0x30,
                                        VOIP_IAD_DIAGNOSTICS_COLUMNS};
const VoipTable VOIP_RTP = {MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_RTP, 2, 0, VOIP_RTP_COLUMNS};
const VoipTable VOIP_G711FAX = {MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_G711FAX, 2, 0, VOIP_G711FAX_COLUMNS};
const VoipTable VOIP_PHYINTERFACE = {MIDWARE_TABLE_VOICESERVICE_PHYINTERFACE, 2, 0xFFFFFFFF, VOIP_PHYINTERFACE_COLUMNS};
const VoipTable VOIP_PHYINTERFACE_TESTS = {MIDWARE_TABLE_VOICESERVICE_PHYINTERFACE_TESTS, 2, 0x10,
                                           VOIP_PHYINTERFACE_TESTS_COLUMNS};
// One key for the status table, read with every mask bit.
const VoipTable VOIP_STATUS = {MIDWARE_TABLE_SIP_H248_STATUS, 1, 0xFFFFFFFF, VOIP_STATUS_COLUMNS};
// keyCount 0 and get mask 0: keyedRow writes no keys, and the four keyless tables differ only in
// id and columns.
const VoipTable VOIP_SERVER_MANAGEMENT = {MIDWARE_TABLE_SIP_H248_SERVERMANAGEMENT, 0, 0,
                                          VOIP_SERVER_MANAGEMENT_COLUMNS};
const VoipTable VOIP_PROTOCOL = {MIDWARE_TABLE_SIP_H248_PROTOCOL, 0, 0, VOIP_PROTOCOL_COLUMNS};
const VoipTable VOIP_VOLUME = {MIDWARE_TABLE_SIP_H248_VOLUME, 0, 0, VOIP_VOLUME_COLUMNS};
const VoipTable VOIP_ADVANCED = {MIDWARE_TABLE_SIP_H248_ADVANCED, 0, 0, VOIP_ADVANCED_COLUMNS};

// Returns a span over a function-local static array, so the pointers stay valid after the call;
// its 24 entries follow the order of the definitions above.
std::span<const VoipTable* const> voipTables()
{
    static constexpr const VoipTable* ALL[] = {
        &VOIP_SERVICE,
        &VOIP_CAPABILITIES,
        &VOIP_CAPABILITY_CODECS,
        &VOIP_PROFILE,
        &VOIP_LINE,
        &VOIP_LINE_CODEC,
        &VOIP_LINE_PROCESSING,
        &VOIP_LINE_STATS,
        &VOIP_PROFILE_SIP,
        &VOIP_LINE_SIP,
        &VOIP_PROFILE_H248,
        &VOIP_LINE_H248,
        &VOIP_FAX_T38,
        &VOIP_NUMBERING_PLAN,
        &VOIP_IAD_DIAGNOSTICS,
        &VOIP_RTP,
        &VOIP_G711FAX,
        &VOIP_PHYINTERFACE,
        &VOIP_PHYINTERFACE_TESTS,
        &VOIP_STATUS,
        &VOIP_SERVER_MANAGEMENT,
        &VOIP_PROTOCOL,
        &VOIP_VOLUME,
        &VOIP_ADVANCED,
    };
    return ALL;
}
