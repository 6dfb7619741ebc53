#ifndef ZN_WAN_SRC_WAN_FIELDS_H
#define ZN_WAN_SRC_WAN_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <span>

// Field tables of the configuration and reply records: a set command's
// BitMap bit i names field i of the table (the BitMap itself is not in the
// table), and the parameter traces list the fields in this order.

enum class WanFieldKind : uint8_t {
    Hex,     // a flag, type, address or code: "%#lx"
    Count,   // a counter, rate, time or size: "%#lx" in set traces, "%ld" in replies
    Vlan,    // VlanID, Vlan8021P, MulticastVlan: "%ld"
    Text,    // "%s"
    Mac,     // six "%.2x" joined by ":"
    Secret,  // a password: never written out
};

struct WanField {
    const char* name;
    uint16_t offset;
    uint16_t size;
    WanFieldKind kind;
};

std::span<const WanField> wan_eponlink_fields();
std::span<const WanField> wan_ipcnct_fields();
std::span<const WanField> wan_pppcnct_fields();
std::span<const WanField> wan_ipcnct_info_fields();
std::span<const WanField> wan_pppcnct_info_fields();
std::span<const WanField> wan_commif_cfg_fields();
std::span<const WanField> wan_commif_info_fields();
std::span<const WanField> wan_cnctdev_path_fields();
std::span<const WanField> wan_xxcnct_stats_fields();
std::span<const WanField> wan_cnct_info_fields();  // without VoipType

// Copies the fields of src that bitmap names into dst (texts bounded by
// their width and NUL-terminated). Both point at whole records.
void wan_fields_merge(std::span<const WanField> fields, uint32_t bitmap, void* dst, const void* src);

// Numeric value of a field (u16 or u32).
uint32_t wan_field_value(const WanField& field, const void* record);

// Traces one field as "name=value\n" through the platform trace for the
// given function and line. inSet: the form of a set command's field trace.
void wan_field_trace(const char* function, int line, const WanField& field, const void* record, bool inSet);

#endif
