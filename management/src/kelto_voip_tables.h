#ifndef ZN_MANAGEMENT_SRC_KELTO_VOIP_TABLES_H
#define ZN_MANAGEMENT_SRC_KELTO_VOIP_TABLES_H

#include "management/src/kelto_voip_table.h"

// The voice tables as the handlers see them: keys, get mask and the record
// field of each column.

// The service.
extern const VoipTable VOIP_SERVICE;
// Its capabilities.
extern const VoipTable VOIP_CAPABILITIES;
// Its capability codecs.
extern const VoipTable VOIP_CAPABILITY_CODECS;
// The profile.
extern const VoipTable VOIP_PROFILE;
// A line.
extern const VoipTable VOIP_LINE;
// A line's codec list entry.
extern const VoipTable VOIP_LINE_CODEC;
// A line's voice processing; bitmap bit 5 is SilenceCompression, 6 rfc2833_mode.
extern const VoipTable VOIP_LINE_PROCESSING;
// A line's call statistics (read only).
extern const VoipTable VOIP_LINE_STATS;
// The profile's SIP settings; bitmap bit 26 is the closing word.
extern const VoipTable VOIP_PROFILE_SIP;
// A line's SIP account.
extern const VoipTable VOIP_LINE_SIP;
// The profile's H.248 settings.
extern const VoipTable VOIP_PROFILE_H248;
// A line's H.248 text.
extern const VoipTable VOIP_LINE_H248;
// T.38 fax.
extern const VoipTable VOIP_FAX_T38;
// The numbering plan.
extern const VoipTable VOIP_NUMBERING_PLAN;
// IAD diagnostics; the setter writes all four with mask 0.
extern const VoipTable VOIP_IAD_DIAGNOSTICS;
// RTP marking.
extern const VoipTable VOIP_RTP;
// G.711 fax.
extern const VoipTable VOIP_G711FAX;
// A physical interface.
extern const VoipTable VOIP_PHYINTERFACE;
// Its line test; bitmap bit 1 sends the selector column as 0.
extern const VoipTable VOIP_PHYINTERFACE_TESTS;
// SIP/H.248 status (read only).
extern const VoipTable VOIP_STATUS;
// Server management.
extern const VoipTable VOIP_SERVER_MANAGEMENT;
// Protocol configuration.
extern const VoipTable VOIP_PROTOCOL;
// Volume; volInput is handled before volOutput.
extern const VoipTable VOIP_VOLUME;
// Advanced voice settings.
extern const VoipTable VOIP_ADVANCED;

// Every voice table above.
std::span<const VoipTable* const> voipTables();

#endif
