/*
 * Declares the management calls for the voice service tree and the in-memory records they
 * exchange. Entries are addressed by nested index keys: a service, a profile under it, a line
 * under the profile, and codec or codec-list entries under those. Physical interfaces hang off a
 * service, while the SIP/H.248 status and the unit-wide settings take no key. Add calls hand back
 * the new index through a pointer, delete calls take the full key, and list calls fill parallel
 * key arrays plus a count. Most records pair a getter with a setter.
 */
#ifndef ZN_MANAGEMENT_SRC_KELTO_API_VOIP_H
#define ZN_MANAGEMENT_SRC_KELTO_API_VOIP_H

#include <cstdint>

#include "management/src/kelto_api.h"

// The voice service tree in the voice tables: services, capabilities,
// profiles, lines, codec lists, SIP and H.248 signalling, profile media and
// fax, numbering plan, IAD diagnostics, physical interfaces and the global
// voice settings. Records are the handlers' own, in memory; a setter's
// bitmap names the record fields to write (bit i, the i-th settable field
// in the table's order), a getter's last word is not read. Texts are
// NUL-padded and need not be terminated at full width.

struct kelto_voip_service_info {
    // The whole record get_service_info fills for a service: one 32-bit word.
    uint32_t NumOfPRO;
};

// Read only through this API, since no setter is declared. With uint32_t on its usual 4-byte
// alignment, Heartbeat sits at offset 4 after three padding bytes and the record is 12 bytes.
struct kelto_voip_capabilities {
    uint8_t DigitMap;
    uint32_t Heartbeat;
    uint8_t pro;
    // switch is a C++ keyword, so the field cannot carry that name as written.
    uint8_t switch_;  // the capability `switch`
};

// Only a getter is declared; these entries are made and removed by the add and delete calls for
// capability codecs under a service.
struct kelto_voip_capabilities_codec {
    uint32_t entry_id;
    uint32_t codec_value;
    // A full-width value has no terminator, so read it with a 32-byte bound rather than a string
    // length.
    char codec_text[32];
};

// DigitMapEnable takes offset 0 and a char array needs no alignment, so DigitMap fills 1 to 1024.
// StartDigitTimer then lands at 1028: 1 + 1024 = 1025, rounded up to a multiple of 4.
struct kelto_voip_profile {
    uint8_t DigitMapEnable;
    // Copy with a 1024-byte bound: a map that uses every byte is not terminated.
    char DigitMap[1024];
    uint32_t StartDigitTimer;
    uint32_t StartDigitTimerShort;
    uint32_t StartDigitTimerLong;
    uint32_t HangingReminderToneTime;
    uint32_t BusyToneTimer;
    uint32_t NoAnswerTimer;
};

// enable is one byte, so status starts at offset 4 on the usual alignment.
struct kelto_voip_line_info {
    uint8_t enable;
    uint32_t status;
};

struct kelto_voip_line_codec {
    uint32_t Priority;
    uint32_t EntryId;
    uint32_t Codec;
    // Text, not a number: 32 NUL-padded bytes.
    char PacketizationPeriod[32];
};

// The two 16-bit echo fields share one 4-byte slot. That gives offsets 0, 4, 8, 10, 12, 16 and 20
// and a 24-byte record with no padding.
struct kelto_voip_line_voice_processing {
    uint32_t TransmitGain;
    uint32_t ReceiveGain;
    uint16_t EchoCancellationEnable;
    uint16_t EchoCancellationInUse;
    uint32_t EchoCancellationTail;
    uint32_t rfc2833_mode;
    uint32_t SilenceCompression;
};

// Fifteen 32-bit counters, 60 bytes with no padding. Only a getter is declared, so ResetStatistics
// is read through this API like the rest.
struct kelto_voip_line_stats {
    uint32_t ResetStatistics;
    uint32_t PacketsSent;
    uint32_t PacketsReceived;
    uint32_t BytesSent;
    uint32_t BytesReceived;
    uint32_t PacketsLost;
    uint32_t IncomingCallsReceived;
    uint32_t IncomingCallsAnswered;
    uint32_t IncomingCallsConnected;
    uint32_t IncomingCallsFailed;
    uint32_t OutgoingCallsAttempted;
    uint32_t OutgoingCallsAnswered;
    uint32_t OutgoingCallsConnected;
    uint32_t OutgoingCallsFailed;
    uint32_t TotalCallTime;
};

// Each server address is a 256-byte text followed by its 16-bit port. Every server except the two
// outbound ones also has a one-byte transport.
struct kelto_voip_sip_cfg {
    char ProxyServIp[256];
    uint16_t ProxyServComPortNo;
    uint8_t ProxyServerTransport;
    char BackupSipProxyServIp[256];
    uint16_t BackupSipProxyServComPortNo;
    uint8_t BackupProxyServerTransport;
    char RegServIP[256];
    uint16_t RegServComPortNo;
    uint8_t RegistrarServerTransport;
    char BackupRegServIp[256];
    uint16_t BackupRegServComPortNo;
    uint8_t standbyRegistrarServerTransport;
    char OutBoundServIP[256];
    uint16_t OutBoundServPortNo;
    char StandbyOutBoundServIP[256];
    uint16_t StandbyOutBoundServPortNo;
    char UserAgentDomain[256];
    uint16_t UserAgentPort;
    uint8_t UserAgentTransport;
    uint32_t VLANIDMark;
    uint32_t X_CT_COM_802_1;
    uint32_t DSCPMark;
    uint32_t HeartbeatSwitch;
    uint32_t HeartbeatCycle;
    uint32_t HeartbeatCount;
    uint32_t SessionUpdateTimer;
    uint8_t extension_1[56];
    uint8_t extension_2[56];
    uint32_t closing_on_off;  // 1 = on
};

struct kelto_voip_line_sip {
    char leading[128];  // neither read nor written by the handlers
    char SIPUserName[128];
    char SIPUserPassword[128];
    // At 389 bytes, and with three 128-byte texts before it, the four status bytes sit at offsets
    // 773 to 776. The record is 777 bytes, with no padding because every field is a byte type.
    char id[389];
    // Not carried by the table: the getter leaves them as they came.
    uint8_t line_status;
    uint8_t registration_status;
    uint8_t user_status;
    uint8_t protocol;
};

// Texts of 256, 64 and 32 bytes mixed with 32-bit values. MandatoryRegister is the only one-byte
// field, so AuthenticationMethID after it starts on the next 4-byte boundary.
struct kelto_voip_h248_cfg {
    char MGC[256];
    uint32_t MGCPort;
    char StandbyMGC[256];
    uint32_t StandbyMGCPort;
    uint32_t MediaGatewayPort;
    uint32_t MessageEncodingType;
    char DeviceID[64];
    uint32_t DeviceIDType;
    uint32_t PhysicalTermIDConfigMethod;
    char PhysicalTermIDPrefix[32];
    uint32_t PhysicalTermIDAddLen;
    char RTPPrefix[32];
    uint32_t EphemeralTermIDAddLen;
    uint32_t EphemeralTermIDUniform;
    uint32_t EphemeralTermIDStart;
    uint32_t ThreeHandShake;
    uint32_t LongTimer;
    uint32_t PendingTimerInit;
    uint32_t RetranIntervalTimer;
    uint32_t MaxRetranCount;
    uint32_t HeartbeatMode;
    uint32_t HeartbeatCycle;
    uint32_t HeartbeatCount;
    uint32_t RegisterCount;
    uint32_t RegisterCycle;
    uint8_t MandatoryRegister;
    uint32_t AuthenticationMethID;
};

// The whole line-level H.248 record is one 32-byte text.
struct kelto_voip_line_h248 {
    char text[32];
};

// Two bytes and then a 16-bit value: facChWay at offset 2, 4 bytes in all.
struct kelto_voip_fax_t38 {
    uint8_t t38enable;
    uint8_t faxmodemctrl;
    uint16_t facChWay;
};

// NumPlan fills 0 to 1023 and NumPrefix 1024 to 1033. matchType rounds up to 1036, the three words
// end at 1048, and extension takes 1048 to 1103, for 1104 bytes in all.
struct kelto_voip_numbering_plan {
    char NumPlan[1024];
    char NumPrefix[10];
    uint32_t matchType;
    uint32_t conversion;
    uint32_t numLength;
    uint8_t extension[56];
};

struct kelto_voip_iad_diagnostic {
    uint32_t IADDiagnosticsState;
    uint32_t TestServe;
    uint32_t RegistResult;
    uint32_t Reason;
};

struct kelto_voip_rtp {
    uint32_t VLANIDMark;
    // An identifier cannot begin with a digit, hence the renamed field.
    uint32_t Mark_802_1p;  // `802_1pMark`
    uint32_t DSCPMark;
};

// Enable is one byte, so ControlType starts at offset 4.
struct kelto_voip_g711fax {
    uint8_t Enable;
    uint32_t ControlType;
};

struct kelto_voip_phyinterface {
    uint32_t interfaceid;
};

struct kelto_voip_phyinterface_test {
    uint32_t TestState;
    char test_selector[64];  // never copied: the column goes out as 0
    // Follows the 64-byte selector, at offset 68.
    uint8_t PhoneConnectivity;
};

struct kelto_voip_status {
    uint32_t key;
    uint32_t status[4];
};

struct kelto_voip_servermanagement {
    uint32_t restart;
    uint32_t protocol;
};

// Three 200-byte texts fill 0 to 599, followed by regMode at 600 and mediaPort at 604.
struct kelto_voip_protocol_cfg {
    char dns[200];
    char backDns[200];
    char deviceName[200];
    uint32_t regMode;
    uint32_t mediaPort;
};

struct kelto_voip_volume {
    uint32_t volOutput;
    uint32_t volInput;
};

// Fourteen 32-bit words, 56 bytes with no padding.
struct kelto_voip_advanced_cfg {
    uint32_t faxSdp;
    uint32_t DTMF;
    uint32_t digMaxTime;
    uint32_t digMinTime;
    uint32_t hangTime;
    uint32_t delayTime;
    uint32_t addServiceCtrl;
    uint32_t callIdCtrl;
    uint32_t heartbeatLevel;
    uint32_t warnLastTime;
    uint32_t warnInterval;
    uint32_t warnCount;
    uint32_t shortTime;
    uint32_t lontTime;
};

// Services, capabilities and profiles.
kelto_api_ret_code kelto_api_get_service_info(uint32_t service, kelto_voip_service_info* out, uint32_t ignored);
// Fills services and *count through the list helper, which is given an entry count of 1 here.
kelto_api_ret_code kelto_api_get_all_service_index(uint32_t* services, uint32_t* count);
// On success *service holds the new index, and the service and capabilities rows exist under it.
// When no index is free the call fails with KELTO_API_ERR_GENERAL and *service is not written.
kelto_api_ret_code kelto_api_add_service_info(uint32_t* service);
// Removes the service and capabilities rows that the add call made.
kelto_api_ret_code kelto_api_delete_service_info(uint32_t service);
kelto_api_ret_code kelto_api_get_service_capabilities(uint32_t service, kelto_voip_capabilities* out,
                                                      uint32_t ignored);
kelto_api_ret_code kelto_api_get_service_capabilities_codecs(uint32_t service, uint32_t codec,
                                                             kelto_voip_capabilities_codec* out, uint32_t ignored);
// The arrays hold 17 entries.
kelto_api_ret_code kelto_api_get_all_service_capabilities_codecs_index(uint32_t* services, uint32_t* codecs,
                                                                       uint32_t* count);
// The new codec index comes back in *codec. It is chosen under the given service, with 15 as the
// upper value passed to the allocator.
kelto_api_ret_code kelto_api_add_service_capabilities_codecs(uint32_t service, uint32_t* codec);
// Takes the same service and codec pair the add call produced.
kelto_api_ret_code kelto_api_delete_service_capabilities_codecs(uint32_t service, uint32_t codec);
kelto_api_ret_code kelto_api_get_service_profile(uint32_t service, uint32_t profile, kelto_voip_profile* out,
                                                 uint32_t ignored);
// Lists service and profile pairs in the two parallel arrays.
kelto_api_ret_code kelto_api_get_all_service_profile_index(uint32_t* services, uint32_t* profiles, uint32_t* count);
// The bitmap reaches the table setter unchanged.
kelto_api_ret_code kelto_api_set_service_profile(uint32_t service, uint32_t profile, const kelto_voip_profile* in,
                                                 uint32_t bitmap);
// Creates eight rows for the new profile: profile, SIP, RTP, numbering plan, T.38 fax, G.711 fax,
// IAD diagnostics and H.248. *profile is written only after the insert returns 0.
kelto_api_ret_code kelto_api_add_service_profile(uint32_t service, uint32_t* profile);
// Removes the same eight rows, so the profile's signalling, media and fax settings go with it.
kelto_api_ret_code kelto_api_delete_service_profile(uint32_t service, uint32_t profile);
// Lines, codec lists, voice processing and call statistics.
kelto_api_ret_code kelto_api_get_service_profile_line_info(uint32_t service, uint32_t profile, uint32_t line,
                                                           kelto_voip_line_info* out);
// Keyed by service, profile and line, like every line call that follows.
kelto_api_ret_code kelto_api_set_service_profile_line_info(uint32_t service, uint32_t profile, uint32_t line,
                                                           const kelto_voip_line_info* in, uint32_t bitmap);
// The arrays hold 2 entries.
kelto_api_ret_code kelto_api_get_all_service_profile_line_index(uint32_t* services, uint32_t* profiles,
                                                                uint32_t* lines, uint32_t* count);
// The new line index comes back through line.
kelto_api_ret_code kelto_api_add_service_profile_line(uint32_t service, uint32_t profile, uint32_t* line);
kelto_api_ret_code kelto_api_delete_service_profile_line(uint32_t service, uint32_t profile, uint32_t line);
kelto_api_ret_code kelto_api_get_service_profile_line_codec_list(uint32_t service, uint32_t profile, uint32_t line,
                                                                 uint32_t entry, kelto_voip_line_codec* out);
kelto_api_ret_code kelto_api_set_service_profile_line_codec_list(uint32_t service, uint32_t profile, uint32_t line,
                                                                 uint32_t entry, const kelto_voip_line_codec* in,
                                                                 uint32_t bitmap);
// The arrays hold as many entries as the codec-list table has rows (at
// most 30).
kelto_api_ret_code kelto_api_get_all_service_profile_line_codec_list_index(uint32_t* services, uint32_t* profiles,
                                                                           uint32_t* lines, uint32_t* entries,
                                                                           uint32_t* count);
kelto_api_ret_code kelto_api_add_service_profile_line_codec_list(uint32_t service, uint32_t profile, uint32_t line,
                                                                 uint32_t* entry);
kelto_api_ret_code kelto_api_delete_service_profile_line_codec_list(uint32_t service, uint32_t profile,
                                                                    uint32_t line, uint32_t entry);
kelto_api_ret_code kelto_api_get_service_profile_line_voice_processing(uint32_t service, uint32_t profile,
                                                                       uint32_t line,
                                                                       kelto_voip_line_voice_processing* out);
kelto_api_ret_code kelto_api_set_service_profile_line_voice_processing(uint32_t service, uint32_t profile,
                                                                       uint32_t line,
                                                                       const kelto_voip_line_voice_processing* in,
                                                                       uint32_t bitmap);
// No matching setter is declared, so statistics are read only through this API.
kelto_api_ret_code kelto_api_get_service_profile_line_stats(uint32_t service, uint32_t profile, uint32_t line,
                                                            kelto_voip_line_stats* out);

// SIP and H.248 signalling settings of a profile and of its lines.
kelto_api_ret_code kelto_api_get_service_profile_sip_cfg(uint32_t service, uint32_t profile, kelto_voip_sip_cfg* out,
                                                         uint32_t ignored);
kelto_api_ret_code kelto_api_set_service_profile_sip_cfg(uint32_t service, uint32_t profile,
                                                         const kelto_voip_sip_cfg* in, uint32_t bitmap);
kelto_api_ret_code kelto_api_get_service_profile_line_sip(uint32_t service, uint32_t profile, uint32_t line,
                                                          kelto_voip_line_sip* out);
kelto_api_ret_code kelto_api_set_service_profile_line_sip(uint32_t service, uint32_t profile, uint32_t line,
                                                          const kelto_voip_line_sip* in, uint32_t bitmap);
kelto_api_ret_code kelto_api_get_service_profile_h248_cfg(uint32_t service, uint32_t profile,
                                                          kelto_voip_h248_cfg* out, uint32_t ignored);
kelto_api_ret_code kelto_api_set_service_profile_h248_cfg(uint32_t service, uint32_t profile,
                                                          const kelto_voip_h248_cfg* in, uint32_t bitmap);
kelto_api_ret_code kelto_api_get_service_profile_line_h248(uint32_t service, uint32_t profile, uint32_t line,
                                                           kelto_voip_line_h248* out);
kelto_api_ret_code kelto_api_set_service_profile_line_h248(uint32_t service, uint32_t profile, uint32_t line,
                                                           const kelto_voip_line_h248* in, uint32_t bitmap);

// Profile media, fax, numbering plan and IAD diagnostics. The IAD setter
// writes all four values whatever the bitmap.
kelto_api_ret_code kelto_api_get_service_profile_fax_t38(uint32_t service, uint32_t profile, kelto_voip_fax_t38* out,
                                                   uint32_t ignored);
kelto_api_ret_code kelto_api_set_service_profile_fax_t38(uint32_t service, uint32_t profile,
                                                         const kelto_voip_fax_t38* in, uint32_t bitmap);
kelto_api_ret_code kelto_api_get_service_profile_numberingplan(uint32_t service, uint32_t profile,
                                                               kelto_voip_numbering_plan* out, uint32_t ignored);
kelto_api_ret_code kelto_api_set_service_profile_numberingplan(uint32_t service, uint32_t profile,
                                                               const kelto_voip_numbering_plan* in, uint32_t bitmap);
kelto_api_ret_code kelto_api_get_service_profile_iad_diagnostic(uint32_t service, uint32_t profile,
                                                                kelto_voip_iad_diagnostic* out, uint32_t ignored);
kelto_api_ret_code kelto_api_set_service_profile_iad_diagnostic(uint32_t service, uint32_t profile,
                                                                const kelto_voip_iad_diagnostic* in, uint32_t bitmap);
kelto_api_ret_code kelto_api_get_service_profile_rtp(uint32_t service, uint32_t profile, kelto_voip_rtp* out,
                                                   uint32_t ignored);
kelto_api_ret_code kelto_api_set_service_profile_rtp(uint32_t service, uint32_t profile, const kelto_voip_rtp* in,
                                                   uint32_t bitmap);
kelto_api_ret_code kelto_api_get_service_profile_g711fax(uint32_t service, uint32_t profile, kelto_voip_g711fax* out,
                                                   uint32_t ignored);
kelto_api_ret_code kelto_api_set_service_profile_g711fax(uint32_t service, uint32_t profile,
                                                         const kelto_voip_g711fax* in, uint32_t bitmap);

// Physical interfaces, their line tests, the SIP/H.248 status and the
// unit-wide voice settings.
kelto_api_ret_code kelto_api_get_service_phyinterface(uint32_t service, uint32_t phy_id,
                                                      kelto_voip_phyinterface* out, uint32_t ignored);
kelto_api_ret_code kelto_api_set_service_phyinterface(uint32_t service, uint32_t phy_id,
                                                      const kelto_voip_phyinterface* in, uint32_t bitmap);
// The arrays hold 2 entries; both are written whatever the count.
kelto_api_ret_code kelto_api_get_all_service_phyinterface_index(uint32_t* services, uint32_t* phy_ids,
                                                                uint32_t* count);
kelto_api_ret_code kelto_api_get_service_phyinterface_test(uint32_t service, uint32_t phy_id,
                                                           kelto_voip_phyinterface_test* out, uint32_t ignored);
kelto_api_ret_code kelto_api_set_service_phyinterface_test(uint32_t service, uint32_t phy_id,
                                                           const kelto_voip_phyinterface_test* in, uint32_t bitmap);
// The key comes from the record's first field; the four values go back
// into it.
kelto_api_ret_code kelto_api_get_sip_h248_status_info(kelto_voip_status* inout);
// The status is read only: writes nothing.
kelto_api_ret_code kelto_api_set_sip_h248_status_info(const kelto_voip_status* in);
// These settings take no key; each is a single record for the unit.
kelto_api_ret_code kelto_api_get_sip_h248_servermanagement(kelto_voip_servermanagement* out);
kelto_api_ret_code kelto_api_set_sip_h248_servermanagement(const kelto_voip_servermanagement* in, uint32_t bitmap);
kelto_api_ret_code kelto_api_get_sip_h248_protocol_cfg(kelto_voip_protocol_cfg* out);
kelto_api_ret_code kelto_api_set_sip_h248_protocol_cfg(const kelto_voip_protocol_cfg* in, uint32_t bitmap);
kelto_api_ret_code kelto_api_get_sip_h248_volume(kelto_voip_volume* out);
kelto_api_ret_code kelto_api_set_sip_h248_volume(const kelto_voip_volume* in, uint32_t bitmap);
kelto_api_ret_code kelto_api_get_sip_h248_advanced_cfg(kelto_voip_advanced_cfg* out);
kelto_api_ret_code kelto_api_set_sip_h248_advanced_cfg(const kelto_voip_advanced_cfg* in, uint32_t bitmap);

// Recognises types 1, 2 and 3 and does nothing with any.
kelto_api_ret_code kelto_api_voip_noop(uint32_t type);

#endif
