#include "platform/midware/midwareschema.h"
#include "platform/midware/midwaretables_dev.h"

#include <array>

// Layouts of the device, Ethernet, multicast and voice tables.

namespace {

constexpr MidwareColumn ONU_CONTROL_COLUMNS[] = {
    {1, 5, 1},      // reset flag
    {2, 6, 2},      // restore value
    {3, 8, 4},      // MAC aging time
    {4, 12, 1},     // clear dynamic MAC flag
};

constexpr MidwareColumn INTERFACE_COLUMNS[] = {
    {0, 4, 4},      // interface index (key)
    {4, 44, 6},     // MAC address
    {5, 52, 4},     // configured IPv4 address, most significant byte first
    {6, 56, 4},     // configured netmask
    {7, 72, 4},     // current address
    {8, 76, 4},     // current netmask
    {9, 80, 4},     // current gateway
};

constexpr MidwareColumn UNI_PORT_VID_COLUMNS[] = {
    {0, 4, 4},      // VID (key)
    {1, 8, 4},      // untagged member ports
    {2, 12, 4},     // tagged member ports
};

constexpr MidwareColumn MULTICAST_CONTROL_COLUMNS[] = {
    {2, 9, 1},      // multicast protocol
    {4, 11, 1},     // fast-leave ability flags
    {5, 12, 4},     // fast-leave state
};

constexpr MidwareColumn MULTICAST_GROUP_NUM_COLUMNS[] = {
    {0, 4, 2},      // port (key)
    {1, 6, 2},      // maximum group number
};

constexpr MidwareColumn SW_IMAGE_COLUMNS[] = {
    {0, 4, 1},      // image id (key)
    {1, 5, 1},      // active flag
    {2, 6, 1},      // committed flag
    {5, 28, 4},     // download request
    {8, 88, 4},     // update state
};

constexpr MidwareColumn LOID_AUTH_COLUMNS[] = {
    {1, 8, 24},     // LOID
    {2, 36, 12},    // password
};

constexpr MidwareColumn WEB_ACCOUNT_COLUMNS[] = {
    {1, 8, 128},    // user name
    {2, 136, 128},  // password
    {3, 264, 4},    // account type
};

constexpr MidwareColumn UNI_PORT_VLAN_COLUMNS[] = {
    {0, 4, 1},      // port (key)
    {1, 5, 1},      // VLAN mode
    {2, 6, 2},      // VID count
    {3, 8, 4},      // default VID
    {4, 12, 288},   // VID list
};

constexpr MidwareColumn TR069_INIT_PARA_COLUMNS[] = {
    {1, 8, 64},
    {2, 72, 33},
    {3, 108, 33},
    {4, 144, 33},
    {5, 180, 4},
    {6, 184, 4},
    {7, 188, 4},
    {8, 192, 4},
    {9, 196, 64},
    {10, 260, 256},
    {11, 516, 256},
    {12, 772, 4},
    {13, 776, 4},
    {14, 780, 4},
    {15, 784, 256},
    {16, 1040, 256},
    {17, 1296, 4},
    {18, 1300, 64},
    {19, 1364, 33},
    {20, 1400, 64},
    {21, 1464, 64},
    {22, 1528, 4},
};

constexpr MidwareColumn TR069_INIT_PARA_EXT_COLUMNS[] = {
    {1, 8, 4},
    {2, 12, 33},
    {3, 48, 4},
    {4, 52, 256},
    {5, 308, 64},
    {6, 372, 64},
    {7, 436, 4},
    {8, 440, 32},
    {9, 472, 4},
};

constexpr MidwareColumn VOICESERVICE_COLUMNS[] = {
    {0, 4, 4},      // service (key)
    {1, 8, 4},      // NumOfPRO
};

constexpr MidwareColumn VOICESERVICE_VOICEPROFILE_SIP_COLUMNS[] = {
    {0, 4, 4},      // service (key)
    {1, 8, 4},      // profile (key)
    {2, 12, 256},   // ProxyServIp
    {3, 268, 2},    // ProxyServComPortNo
    {4, 270, 2},    // ProxyServerTransport
    {5, 272, 256},  // BackupSipProxyServIp
    {6, 528, 2},    // BackupSipProxyServComPortNo
    {7, 530, 2},    // BackupProxyServerTransport
    {8, 532, 256},  // RegServIP
    {9, 788, 2},    // RegServComPortNo
    {10, 790, 2},   // RegistrarServerTransport
    {11, 792, 256}, // BackupRegServIp
    {12, 1048, 2},  // BackupRegServComPortNo
    {13, 1050, 2},  // standbyRegistrarServerTransport
    {14, 1052, 256}, // OutBoundServIP
    {15, 1308, 2},  // OutBoundServPortNo
    {16, 1310, 256}, // StandbyOutBoundServIP
    {17, 1566, 2},  // StandbyOutBoundServPortNo
    {18, 1568, 256}, // UserAgentDomain
    {19, 1824, 2},  // UserAgentPort
    {20, 1826, 2},  // UserAgentTransport
    {21, 1828, 4},  // VLANIDMark
    {22, 1832, 4},  // X_CT_COM_802_1
    {23, 1836, 4},  // DSCPMark
    {24, 1840, 4},  // HeartbeatSwitch
    {25, 1844, 4},  // HeartbeatCycle
    {26, 1848, 4},  // HeartbeatCount
    {27, 1852, 4},  // SessionUpdateTimer
    {28, 1856, 56}, // first extension block
    {29, 1912, 56}, // second extension block
    {30, 1968, 4},  // closing on/off word
};

constexpr MidwareColumn VOICESERVICE_VOICEPROFILE_LINE_SIP_COLUMNS[] = {
    {0, 4, 4},      // service (key)
    {1, 8, 4},      // profile (key)
    {2, 12, 4},     // line (key)
    {3, 16, 128},   // SIPUserName
    {4, 144, 128},  // SIPUserPassword
    {5, 272, 389},  // id
};

constexpr MidwareColumn VOICESERVICE_VOICEPROFILE_FAXT38_COLUMNS[] = {
    {0, 4, 4},      // service (key)
    {1, 8, 4},      // profile (key)
    {2, 12, 1},     // t38enable
    {3, 13, 1},     // faxmodemctrl
    {4, 14, 2},     // facChWay
};

constexpr MidwareColumn VOICESERVICE_VOICEPROFILE_NUMBERINGPLAN_COLUMNS[] = {
    {0, 4, 4},      // service (key)
    {1, 8, 4},      // profile (key)
    {2, 12, 1024},  // NumPlan
    {3, 1036, 10},  // NumPrefix
    {4, 1048, 4},   // matchType
    {5, 1052, 4},   // conversion
    {6, 1056, 4},   // numLength
    {7, 1060, 56},  // extension block
};

constexpr MidwareColumn VOICESERVICE_VOICEPROFILE_LINE_COLUMNS[] = {
    {0, 4, 4},      // service (key)
    {1, 8, 4},      // profile (key)
    {2, 12, 4},     // line (key)
    {3, 16, 2},     // enable
    {4, 18, 2},     // status
};

constexpr MidwareColumn VOICESERVICE_VOICEPROFILE_LINE_CODEC_LIST_COLUMNS[] = {
    {0, 4, 4},      // service (key)
    {1, 8, 4},      // profile (key)
    {2, 12, 4},     // line (key)
    {3, 16, 4},     // codec-list entry (key)
    {4, 20, 4},     // Priority
    {5, 24, 4},     // EntryId
    {6, 28, 4},     // Codec
    {7, 32, 32},    // PacketizationPeriod
};

constexpr MidwareColumn VOICESERVICE_VOICEPROFILE_LINE_VOICEPROCESSING_COLUMNS[] = {
    {0, 4, 4},      // service (key)
    {1, 8, 4},      // profile (key)
    {2, 12, 4},     // line (key)
    {3, 16, 4},     // TransmitGain
    {4, 20, 4},     // ReceiveGain
    {5, 24, 2},     // EchoCancellationEnable
    {6, 26, 2},     // EchoCancellationInUse
    {7, 28, 4},     // EchoCancellationTail
    {8, 32, 4},     // rfc2833_mode
    {9, 36, 4},     // SilenceCompression
};

constexpr MidwareColumn VOICESERVICE_VOICEPROFILE_IADDIAGNOSTICS_COLUMNS[] = {
    {0, 4, 4},      // service (key)
    {1, 8, 4},      // profile (key)
    {2, 12, 4},     // IADDiagnosticsState
    {3, 16, 4},     // TestServe
    {4, 20, 4},     // RegistResult
    {5, 24, 4},     // Reason
};

constexpr MidwareColumn VOICESERVICE_VOICEPROFILE_LINE_STATS_COLUMNS[] = {
    {0, 4, 4},      // service (key)
    {1, 8, 4},      // profile (key)
    {2, 12, 4},     // line (key)
    {3, 16, 4},     // ResetStatistics
    {4, 20, 4},     // PacketsSent
    {5, 24, 4},     // PacketsReceived
    {6, 28, 4},     // BytesSent
    {7, 32, 4},     // BytesReceived
    {8, 36, 4},     // PacketsLost
    {9, 40, 4},     // IncomingCallsReceived
    {10, 44, 4},    // IncomingCallsAnswered
    {11, 48, 4},    // IncomingCallsConnected
    {12, 52, 4},    // IncomingCallsFailed
    {13, 56, 4},    // OutgoingCallsAttempted
    {14, 60, 4},    // OutgoingCallsAnswered
    {15, 64, 4},    // OutgoingCallsConnected
    {16, 68, 4},    // OutgoingCallsFailed
    {17, 72, 4},    // TotalCallTime
};

constexpr MidwareColumn VOICESERVICE_CAPABILITIES_COLUMNS[] = {
    {0, 4, 4},      // service (key)
    {1, 8, 4},      // DigitMap
    {2, 12, 4},     // Heartbeat
    {3, 16, 4},     // pro
    {4, 20, 4},     // switch
};

constexpr MidwareColumn VOICESERVICE_CAPABILITIES_CODECS_COLUMNS[] = {
    {0, 4, 4},      // service (key)
    {1, 8, 4},      // CodecId (key)
    {2, 12, 4},     // entry id
    {3, 16, 4},     // codec value
    {4, 20, 32},    // codec text
};

constexpr MidwareColumn VOICESERVICE_VOICEPROFILE_COLUMNS[] = {
    {0, 4, 4},      // service (key)
    {1, 8, 4},      // profile (key)
    {2, 12, 4},     // DigitMapEnable
    {3, 16, 1024},  // DigitMap
    {4, 1040, 4},   // StartDigitTimer
    {5, 1044, 4},   // StartDigitTimerShort
    {6, 1048, 4},   // StartDigitTimerLong
    {7, 1052, 4},   // HangingReminderToneTime
    {8, 1056, 4},   // BusyToneTimer
    {9, 1060, 4},   // NoAnswerTimer
};

constexpr MidwareColumn VOICESERVICE_VOICEPROFILE_RTP_COLUMNS[] = {
    {0, 4, 4},      // service (key)
    {1, 8, 4},      // profile (key)
    {2, 12, 4},     // VLANIDMark
    {3, 16, 4},     // 802_1pMark
    {4, 20, 4},     // DSCPMark
};

constexpr MidwareColumn VOICESERVICE_VOICEPROFILE_G711FAX_COLUMNS[] = {
    {0, 4, 4},      // service (key)
    {1, 8, 4},      // profile (key)
    {2, 12, 2},     // Enable
    {3, 14, 2},     // ControlType
};

constexpr MidwareColumn VOICESERVICE_VOICEPROFILE_H248_COLUMNS[] = {
    {0, 4, 4},      // service (key)
    {1, 8, 4},      // profile (key)
    {2, 12, 256},   // MGC
    {3, 268, 4},    // MGCPort
    {4, 272, 256},  // StandbyMGC
    {5, 528, 4},    // StandbyMGCPort
    {6, 532, 4},    // MediaGatewayPort
    {7, 536, 4},    // MessageEncodingType
    {8, 540, 64},   // DeviceID
    {9, 604, 4},    // DeviceIDType
    {10, 608, 4},   // PhysicalTermIDConfigMethod
    {11, 612, 32},  // PhysicalTermIDPrefix
    {12, 644, 4},   // PhysicalTermIDAddLen
    {13, 648, 32},  // RTPPrefix
    {14, 680, 4},   // EphemeralTermIDAddLen
    {15, 684, 4},   // EphemeralTermIDUniform
    {16, 688, 4},   // EphemeralTermIDStart
    {17, 692, 4},   // ThreeHandShake
    {18, 696, 4},   // LongTimer
    {19, 700, 4},   // PendingTimerInit
    {20, 704, 4},   // RetranIntervalTimer
    {21, 708, 4},   // MaxRetranCount
    {22, 712, 4},   // HeartbeatMode
    {23, 716, 4},   // HeartbeatCycle
    {24, 720, 4},   // HeartbeatCount
    {25, 724, 4},   // RegisterCount
    {26, 728, 4},   // RegisterCycle
    {27, 732, 4},   // MandatoryRegister
    {28, 736, 4},   // AuthenticationMethID
};

constexpr MidwareColumn VOICESERVICE_VOICEPROFILE_LINE_H248_COLUMNS[] = {
    {0, 4, 4},      // service (key)
    {1, 8, 4},      // profile (key)
    {2, 12, 4},     // line (key)
    {3, 16, 32},    // line H.248 text
};

constexpr MidwareColumn VOICESERVICE_PHYINTERFACE_COLUMNS[] = {
    {0, 4, 4},      // service (key)
    {1, 8, 4},      // physical interface id (key)
    {2, 12, 4},     // interfaceid
};

constexpr MidwareColumn VOICESERVICE_PHYINTERFACE_TESTS_COLUMNS[] = {
    {0, 4, 4},      // service (key)
    {1, 8, 4},      // physical interface id (key)
    {2, 12, 4},     // TestState
    {3, 16, 4},     // test selector
    {4, 20, 4},     // PhoneConnectivity
};

constexpr MidwareColumn SIP_H248_STATUS_COLUMNS[] = {
    {0, 4, 4},      // key
    {1, 8, 4},      // status 1
    {2, 12, 4},     // status 2
    {3, 16, 4},     // status 3
    {4, 20, 4},     // status 4
};

constexpr MidwareColumn SIP_H248_SERVERMANAGEMENT_COLUMNS[] = {
    {0, 4, 4},      // index, left 0
    {1, 8, 4},      // restart
    {2, 12, 4},     // protocol
};

constexpr MidwareColumn SIP_H248_PROTOCOL_COLUMNS[] = {
    {0, 4, 4},      // index, left 0
    {1, 8, 200},    // dns
    {2, 208, 200},  // backDns
    {3, 408, 200},  // deviceName
    {4, 608, 4},    // regMode
    {5, 612, 4},    // mediaPort
};

constexpr MidwareColumn SIP_H248_VOLUME_COLUMNS[] = {
    {0, 4, 4},      // index, left 0
    {1, 8, 4},      // volOutput
    {2, 12, 4},     // volInput
};

constexpr MidwareColumn SIP_H248_ADVANCED_COLUMNS[] = {
    {0, 4, 4},      // index, left 0
    {1, 8, 4},      // faxSdp
    {2, 12, 4},     // DTMF
    {3, 16, 4},     // digMaxTime
    {4, 20, 4},     // digMinTime
    {5, 24, 4},     // hangTime
    {6, 28, 4},     // delayTime
    {7, 32, 4},     // addServiceCtrl
    {8, 36, 4},     // callIdCtrl
    {9, 40, 4},     // heartbeatLevel
    {10, 44, 4},    // warnLastTime
    {11, 48, 4},    // warnInterval
    {12, 52, 4},    // warnCount
    {13, 56, 4},    // shortTime
    {14, 60, 4},    // lontTime
};

constexpr MidwareColumn CTC_SERIAL_NUMBER_COLUMNS[] = {
    {1, 8, 4},      // operation flag
    {2, 12, 4},     // vendor id
    {3, 20, 4},     // model
    {4, 28, 6},     // PON MAC
    {5, 48, 12},    // hardware version
    {6, 60, 16},    // software version
};

constexpr MidwareColumn ONU_POSITION_COLUMNS[] = {
    {1, 8, 128},    // position text
};

constexpr MidwareColumn GPON_SN_COLUMNS[] = {
    {1, 8, 128},    // GPON serial number
    {2, 136, 128},  // GPON password
    {3, 264, 4},    // OMCI flag
};

constexpr std::array SCHEMAS = {
    MidwareTableSchema{MIDWARE_TABLE_ONU_CONTROL, "MIDWARE_TABLE_ONU_CONTROL", 24, 4, 0x0, 1, ONU_CONTROL_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_INTERFACE, "MIDWARE_TABLE_INTERFACE", 148, 4, 0x1, 4, INTERFACE_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_UNI_PORT_VID, "MIDWARE_TABLE_UNI_PORT_VID", 16, 4, 0x1, 4095,
                       UNI_PORT_VID_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_MULTICAST_CONTROL, "MIDWARE_TABLE_MULTICAST_CONTROL", 16, 4, 0x0, 1,
                       MULTICAST_CONTROL_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_MULTICAST_GROUP_NUM, "MIDWARE_TABLE_MULTICAST_GROUP_NUM", 48, 4, 0x1, 8,
                       MULTICAST_GROUP_NUM_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_SW_IMAGE, "MIDWARE_TABLE_SW_IMAGE", 92, 4, 0x1, 2, SW_IMAGE_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_LOID_AUTH, "MIDWARE_TABLE_LOID_AUTH", 52, 4, 0x0, 1, LOID_AUTH_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_WEB_ACCOUNT, "MIDWARE_TABLE_WEB_ACCOUNT", 268, 4, 0x0, 1, WEB_ACCOUNT_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_UNI_PORT_VLAN, "MIDWARE_TABLE_UNI_PORT_VLAN", 300, 4, 0x1, 8,
                       UNI_PORT_VLAN_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_TR069_INIT_PARA, "MIDWARE_TABLE_TR069_INIT_PARA", 1532, 4, 0x0, 1,
                       TR069_INIT_PARA_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_TR069_INIT_PARA_EXT, "MIDWARE_TABLE_TR069_INIT_PARA_EXT", 476, 4, 0x0, 1,
                       TR069_INIT_PARA_EXT_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_VOICESERVICE, "MIDWARE_TABLE_VOICESERVICE", 12, 4, 0x1, 1, VOICESERVICE_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_SIP, "MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_SIP", 1972,
                       4, 0x3, 1, VOICESERVICE_VOICEPROFILE_SIP_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_SIP,
                       "MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_SIP", 664, 4, 0x7, 2,
                       VOICESERVICE_VOICEPROFILE_LINE_SIP_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_FAXT38, "MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_FAXT38",
                       16, 4, 0x3, 1, VOICESERVICE_VOICEPROFILE_FAXT38_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_NUMBERINGPLAN,
                       "MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_NUMBERINGPLAN", 1116, 4, 0x3, 1,
                       VOICESERVICE_VOICEPROFILE_NUMBERINGPLAN_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE, "MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE", 20,
                       4, 0x7, 2, VOICESERVICE_VOICEPROFILE_LINE_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_CODEC_LIST,
                       "MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_CODEC_LIST", 64, 4, 0xf, 30,
                       VOICESERVICE_VOICEPROFILE_LINE_CODEC_LIST_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_VOICEPROCESSING,
                       "MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_VOICEPROCESSING", 40, 4, 0x7, 2,
                       VOICESERVICE_VOICEPROFILE_LINE_VOICEPROCESSING_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_IADDIAGNOSTICS,
                       "MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_IADDIAGNOSTICS", 28, 4, 0x3, 1,
                       VOICESERVICE_VOICEPROFILE_IADDIAGNOSTICS_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_STATS,
                       "MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_STATS", 76, 4, 0x7, 2,
                       VOICESERVICE_VOICEPROFILE_LINE_STATS_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_VOICESERVICE_CAPABILITIES, "MIDWARE_TABLE_VOICESERVICE_CAPABILITIES", 24, 4, 0x1,
                       1, VOICESERVICE_CAPABILITIES_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_VOICESERVICE_CAPABILITIES_CODECS, "MIDWARE_TABLE_VOICESERVICE_CAPABILITIES_CODECS",
                       52, 4, 0x3, 15, VOICESERVICE_CAPABILITIES_CODECS_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE, "MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE", 1064, 4, 0x3,
                       1, VOICESERVICE_VOICEPROFILE_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_RTP, "MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_RTP", 24,
                       4, 0x3, 1, VOICESERVICE_VOICEPROFILE_RTP_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_G711FAX,
                       "MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_G711FAX", 16, 4, 0x3, 1,
                       VOICESERVICE_VOICEPROFILE_G711FAX_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_H248, "MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_H248",
                       740, 4, 0x3, 1, VOICESERVICE_VOICEPROFILE_H248_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_H248,
                       "MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_H248", 48, 4, 0x7, 2,
                       VOICESERVICE_VOICEPROFILE_LINE_H248_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_VOICESERVICE_PHYINTERFACE, "MIDWARE_TABLE_VOICESERVICE_PHYINTERFACE", 16, 4, 0x3,
                       2, VOICESERVICE_PHYINTERFACE_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_VOICESERVICE_PHYINTERFACE_TESTS, "MIDWARE_TABLE_VOICESERVICE_PHYINTERFACE_TESTS",
                       24, 4, 0x3, 2, VOICESERVICE_PHYINTERFACE_TESTS_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_SIP_H248_STATUS, "MIDWARE_TABLE_SIP_H248_STATUS", 24, 4, 0x1, 4,
                       SIP_H248_STATUS_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_SIP_H248_SERVERMANAGEMENT, "MIDWARE_TABLE_SIP_H248_SERVERMANAGEMENT", 16, 4, 0x0,
                       1, SIP_H248_SERVERMANAGEMENT_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_SIP_H248_PROTOCOL, "MIDWARE_TABLE_SIP_H248_PROTOCOL", 616, 4, 0x0, 1,
                       SIP_H248_PROTOCOL_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_SIP_H248_VOLUME, "MIDWARE_TABLE_SIP_H248_VOLUME", 16, 4, 0x0, 1,
                       SIP_H248_VOLUME_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_SIP_H248_ADVANCED, "MIDWARE_TABLE_SIP_H248_ADVANCED", 64, 4, 0x0, 1,
                       SIP_H248_ADVANCED_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_CTC_SERIAL_NUMBER, "MIDWARE_TABLE_CTC_SERIAL_NUMBER", 80, 4, 0x0, 1,
                       CTC_SERIAL_NUMBER_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_ONU_POSITION, "MIDWARE_TABLE_ONU_POSITION", 136, 4, 0x0, 1, ONU_POSITION_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_GPON_SN, "MIDWARE_TABLE_GPON_SN", 268, 4, 0x0, 1, GPON_SN_COLUMNS},
};

static_assert(midwareSchemaSetValid(SCHEMAS), "every table layout is sound and each table id has one");

}  // namespace

std::span<const MidwareTableSchema> midwareSchemasDev()
{
    return SCHEMAS;
}
