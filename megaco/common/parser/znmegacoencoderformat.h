#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOENCODERFORMAT_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOENCODERFORMAT_H

#include <cstdint>

#include "core/util/zntextstream.h"
#include "megaco/common/parser/znmegacoencoderoptions.h"

// The two written forms of the encoder as data: the separator tables and the
// keyword table (short and long spelling of every token the writers emit).

// Separator indexes, named after where the writers put them.
enum ZnMegacoSep : uint32_t {
    ZN_MEGACOSEP_TRANSACTION_CLOSE = 0, // before the closing brace of a transaction or reply
    ZN_MEGACOSEP_ACTION = 1,            // before "Context=" and before an action's closing brace
    ZN_MEGACOSEP_ACTION_ITEM = 2,       // before the first item of an action, a command's closing brace
    ZN_MEGACOSEP_MEDIA_CLOSE = 3,       // before the closing brace of a Media descriptor
    ZN_MEGACOSEP_LIST = 4,              // the list separator
    ZN_MEGACOSEP_STREAM = 5,            // between the streams of a Media descriptor
    ZN_MEGACOSEP_ACTION_NEXT = 6,       // between the items of an action
    ZN_MEGACOSEP_DESCRIPTOR_NEXT = 7,   // between the descriptors of a command body
    ZN_MEGACOSEP_MEDIA_OPEN = 8,        // opening of a Media descriptor body
    ZN_MEGACOSEP_BODY_OPEN = 9,         // opening of a command body
};

inline constexpr const char* znMegacoLongSeparators[10] = {
    "\n", "\n\t", "\n\t\t", "\n\t\t\t", ", ", ",\n", ",\n\t\t", ",\n\t\t\t", "{\n", "{\n\t\t\t",
};
inline constexpr const char* znMegacoCompactSeparators[10] = {
    "", "", "", "", ",", ",", ",", ",", "{", "{",
};

enum ZnMegacoToken : uint32_t {
    // message
    ZN_MEGACOTOKEN_MEGACO,
    ZN_MEGACOTOKEN_TRANSACTION,
    ZN_MEGACOTOKEN_REPLY,
    ZN_MEGACOTOKEN_PENDING,
    ZN_MEGACOTOKEN_RESPONSE_ACK,
    ZN_MEGACOTOKEN_IMM_ACK_REQUIRED,
    // action
    ZN_MEGACOTOKEN_CONTEXT_EQ,
    ZN_MEGACOTOKEN_CONTEXT_AUDIT,
    ZN_MEGACOTOKEN_TOPOLOGY,
    ZN_MEGACOTOKEN_EMERGENCY,
    ZN_MEGACOTOKEN_PRIORITY,
    ZN_MEGACOTOKEN_PRIORITY_EQ,
    ZN_MEGACOTOKEN_CONTEXT,
    // commands
    ZN_MEGACOTOKEN_ADD,
    ZN_MEGACOTOKEN_MODIFY,
    ZN_MEGACOTOKEN_SUBTRACT,
    ZN_MEGACOTOKEN_MOVE,
    ZN_MEGACOTOKEN_AUDIT_VALUE,
    ZN_MEGACOTOKEN_AUDIT_CAPABILITY,
    ZN_MEGACOTOKEN_NOTIFY,
    ZN_MEGACOTOKEN_SERVICE_CHANGE,
    // media
    ZN_MEGACOTOKEN_MEDIA,
    ZN_MEGACOTOKEN_STREAM_EQ,
    ZN_MEGACOTOKEN_LOCAL_OPEN,
    ZN_MEGACOTOKEN_REMOTE_OPEN,
    ZN_MEGACOTOKEN_LOCAL_CONTROL_OPEN,
    ZN_MEGACOTOKEN_MODE_EQ,
    ZN_MEGACOTOKEN_INACTIVE,
    ZN_MEGACOTOKEN_SEND_ONLY,
    ZN_MEGACOTOKEN_RECEIVE_ONLY,
    ZN_MEGACOTOKEN_SEND_RECEIVE,
    ZN_MEGACOTOKEN_LOOPBACK,
    ZN_MEGACOTOKEN_RESERVED_VALUE_ON,
    ZN_MEGACOTOKEN_RESERVED_GROUP_ON,
    ZN_MEGACOTOKEN_RESERVED_VALUE_OFF,
    ZN_MEGACOTOKEN_RESERVED_GROUP_OFF,
    // termination state
    ZN_MEGACOTOKEN_TERMINATION_STATE_OPEN,
    ZN_MEGACOTOKEN_SERVICE_STATES_EQ,
    ZN_MEGACOTOKEN_IN_SERVICE,
    ZN_MEGACOTOKEN_OUT_OF_SERVICE,
    ZN_MEGACOTOKEN_TEST,
    ZN_MEGACOTOKEN_BUFFER_LOCKSTEP,
    ZN_MEGACOTOKEN_BUFFER_OFF,
    // modem, mux
    ZN_MEGACOTOKEN_MODEM,
    ZN_MEGACOTOKEN_SYNCH_ISDN,
    ZN_MEGACOTOKEN_MUX,
    // events
    ZN_MEGACOTOKEN_EVENTS,
    ZN_MEGACOTOKEN_EMBED_OPEN,
    ZN_MEGACOTOKEN_KEEP_ACTIVE,
    ZN_MEGACOTOKEN_DIGIT_MAP,
    ZN_MEGACOTOKEN_OBSERVED_EVENTS,
    ZN_MEGACOTOKEN_EVENT_BUFFER,
    // signals
    ZN_MEGACOTOKEN_SIGNALS,
    ZN_MEGACOTOKEN_SIGNAL_LIST_EQ,
    ZN_MEGACOTOKEN_SIGNAL_TYPE_EQ,
    ZN_MEGACOTOKEN_ON_OFF,
    ZN_MEGACOTOKEN_TIME_OUT,
    ZN_MEGACOTOKEN_BRIEF,
    ZN_MEGACOTOKEN_DURATION_EQ,
    ZN_MEGACOTOKEN_NOTIFY_COMPLETION_OPEN,
    ZN_MEGACOTOKEN_INT_BY_EVENT,
    ZN_MEGACOTOKEN_INT_BY_SIG_DESCR,
    ZN_MEGACOTOKEN_OTHER_REASON,
    // service change
    ZN_MEGACOTOKEN_SERVICES_METHOD_EQ,
    ZN_MEGACOTOKEN_FAILOVER,
    ZN_MEGACOTOKEN_FORCED,
    ZN_MEGACOTOKEN_GRACEFUL,
    ZN_MEGACOTOKEN_RESTART,
    ZN_MEGACOTOKEN_DISCONNECTED,
    ZN_MEGACOTOKEN_HAND_OFF,
    ZN_MEGACOTOKEN_REASON_EQ,
    ZN_MEGACOTOKEN_DELAY_EQ,
    ZN_MEGACOTOKEN_ADDRESS_EQ,
    ZN_MEGACOTOKEN_PROFILE_EQ,
    ZN_MEGACOTOKEN_MGC_ID_EQ,
    ZN_MEGACOTOKEN_VERSION_EQ,
    ZN_MEGACOTOKEN_SERVICES_REPLY_OPEN,
    // other descriptors
    ZN_MEGACOTOKEN_AUDIT_OPEN,
    ZN_MEGACOTOKEN_ERROR_EQ,
    ZN_MEGACOTOKEN_TOPOLOGY_OPEN,
    ZN_MEGACOTOKEN_BOTHWAY,
    ZN_MEGACOTOKEN_ONEWAY,
    ZN_MEGACOTOKEN_ISOLATE,
    ZN_MEGACOTOKEN_STATISTICS,
    ZN_MEGACOTOKEN_PACKAGES,
    ZN_MEGACOTOKEN_COUNT
};

struct ZnMegacoTokenForms {
    const char* compact;
    const char* full;
};

inline constexpr ZnMegacoTokenForms znMegacoTokens[ZN_MEGACOTOKEN_COUNT] = {
    {"!/", "MEGACO/"},
    {"T=", "Transaction="},
    {"P=", "Reply="},
    {"PN=", "Pending="},
    {"K{", "TransactionResponseAck{"},
    {"IA", "ImmAckRequired"},
    {"C=", "Context="},
    {"CA", "ContextAudit"},
    {"TP", "Topology"},
    {"EG", "Emergency"},
    {"PR", "Priority"},
    {"PR=", "Priority="},
    {"C", "Context"},
    {"A=", "Add="},
    {"MF=", "Modify="},
    {"S=", "Subtract="},
    {"MV=", "Move="},
    {"AV=", "AuditValue="},
    {"AC=", "AuditCapability="},
    {"N=", "Notify="},
    {"SC=", "ServiceChange="},
    {"M", "Media"},
    {"ST=", "Stream="},
    {"L{\n", "Local{\n"},
    {"R{\n", "Remote{\n"},
    {"O{", "LocalControl{"},
    {"MO=", "Mode="},
    {"IN", "Inactive"},
    {"SO", "SendOnly"},
    {"RC", "ReceiveOnly"},
    {"SR", "SendReceive"},
    {"LB", "Loopback"},
    {"RV=ON", "ReservedValue=ON"},
    {"RG=ON", "ReservedGroup=ON"},
    {"RV=OFF", "ReservedValue=OFF"},
    {"RG=OFF", "ReservedGroup=OFF"},
    {"TS{", "TerminationState{"},
    {"SI=", "ServiceStates="},
    {"IV", "InService"},
    {"OS", "OutOfService"},
    {"TE", "Test"},
    {"BF=SP", "Buffer=LockStep"},
    {"BF=OFF", "Buffer=OFF"},
    {"MD", "Modem"},
    {"SN", "SynchISDN"},
    {"MX", "Mux"},
    {"E", "Events"},
    {"EM{", "Embed{"},
    {"KA", "KeepActive"},
    {"DM", "DigitMap"},
    {"OE", "ObservedEvents"},
    {"EB", "EventBuffer"},
    {"SG", "Signals"},
    {"SL=", "SignalList="},
    {"SY=", "SignalType="},
    {"OO", "OnOff"},
    {"TO", "TimeOut"},
    {"BR", "Brief"},
    {"DR=", "Duration="},
    {"NC={", "NotifyCompletion={"},
    {"IBE", "IntByEvent"},
    {"IBS", "IntBySigDescr"},
    {"OR", "OtherReason"},
    {"SV{MT=", "Services{Method="},
    {"FL", "Failover"},
    {"FO", "Forced"},
    {"GR", "Graceful"},
    {"RS", "Restart"},
    {"DC", "Disconnected"},
    {"HO", "HandOff"},
    {"RE=", "Reason=\""},
    {"DL=", "Delay="},
    {"AD=", "ServiceChangeAddress="},
    {"PF=", "Profile="},
    {"MG=", "MgcIdToTry="},
    {"V=", "Version="},
    {"{SV{", "{Services{"},
    {"AT{", "Audit{"},
    {"ER=", "Error="},
    {"TP{", "Topology{"},
    {"BW", "Bothway"},
    {"OW", "Oneway"},
    {"IS", "Isolate"},
    {"SA", "Statistics"},
    {"PG", "Packages"},
};

// The format record of each form, installed by the body entry points.
inline constexpr ZnMegacoEncodeOptions znMegacoLongForm = {0, znMegacoLongSeparators};
inline constexpr ZnMegacoEncodeOptions znMegacoCompactForm = {1, znMegacoCompactSeparators};

#endif
