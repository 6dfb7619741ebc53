#ifndef ZN_CORE_SNMPIF_ZNSNMPIF_H
#define ZN_CORE_SNMPIF_ZNSNMPIF_H

#include <cstdint>

#include "core/util/znvector.h"

// The process-wide registry through which toolkit modules publish SNMP MIB
// objects to an agent: each module registers an array of object descriptions
// in ascending OID order, and the agent side gets, walks and sets by OID. Five
// registered callbacks answer questions about the H.248 stacks. There is no
// lock: registrations happen at start-up and the caller serialises them with
// the reads.

// SNMP error-status values that the registry itself answers.
enum : int32_t {
    ZN_SNMP_NO_SUCH_NAME = 2,
    ZN_SNMP_GEN_ERR = 5,
    ZN_SNMP_NO_ACCESS = 6,
};

// SMI tags of the value types the registry knows the length of.
enum : uint32_t {
    ZN_SNMP_TYPE_INTEGER = 2,
    ZN_SNMP_TYPE_OCTET_STRING = 4,
    ZN_SNMP_TYPE_IP_ADDRESS = 64,
};

// The most sub-identifiers an OID may hold (the SMI limit). Every OID buffer
// handed to the get-next operations holds this many, since the answer is
// written over the request.
constexpr uint32_t ZN_SNMP_OID_MAX = 128;
// The size of every value buffer handed to a get: a DisplayString of 255
// octets and its terminator. A get function writes no more than this, and a
// text value must end within it.
constexpr uint32_t ZN_SNMP_VALUE_SIZE = 256;

// Reads the instance named by the last sub-identifier into the buffer
// (ZN_SNMP_VALUE_SIZE bytes); returns an SNMP error-status, 0 on success.
typedef int32_t (*ZnSnmpGetFn)(uint32_t subId, void* buffer);
typedef int32_t (*ZnSnmpSetFn)(uint32_t subId, const void* value);
// The number of rows of a table column, numbered from 1.
typedef uint32_t (*ZnSnmpRowCountFn)();

struct ZnSnmpMibObject {
    const uint32_t* oid;
    // 1 to ZN_SNMP_OID_MAX - 1, so that a row number can follow.
    uint32_t oidLength;
    uint32_t type;
    // NULL when the object cannot be read.
    ZnSnmpGetFn get;
    // NULL when the object cannot be written.
    ZnSnmpSetFn set;
    // NULL for a scalar.
    ZnSnmpRowCountFn rowCount;
};

// One registration, kept as it was given. The first two words belong to the
// registering module; the registry never reads them.
struct ZnRegMib {
    uint32_t word0;
    uint32_t word1;
    const ZnSnmpMibObject* objects;
    uint32_t count;
};

inline bool operator==(const ZnRegMib& a, const ZnRegMib& b)
{
    return a.word0 == b.word0 && a.word1 == b.word1 && a.objects == b.objects && a.count == b.count;
}

ZN_VECTOR_DECLARE(ZnRegMib, ZnRegMib, ZnPlainOps<ZnRegMib>)
ZN_VECTOR_DECLARE_EQUAL(ZnRegMib)

// The process-wide registry: an empty vector over znDefaultAlloc at process
// start, never emptied by the operations below.
_ZnVectorZnRegMib* znSnmpIfRegistry();

// Appends one registration: 1, or 0 when it is refused (objects missing, an
// object's OID missing or of a length outside 1 .. ZN_SNMP_OID_MAX - 1) or the
// registry cannot grow.
int znSnmpIfRegisterMib(uint32_t word0, uint32_t word1, const ZnSnmpMibObject* objects, uint32_t count);

// The stack callbacks answer for one stack (the argument) through out: a
// number, or the address of a text for the name. The context is kept beside
// the function and not passed to it.
typedef int32_t (*ZnSnmpStackFn)(uint32_t argument, uintptr_t* out);

// Each stores the pair, replacing an earlier one.
void znSnmpIfRegisterTrap(ZnSnmpStackFn fn, void* context);
void znSnmpIfRegisterGetActiveStack(ZnSnmpStackFn fn, void* context);
void znSnmpIfRegisterSetActiveStack(ZnSnmpStackFn fn, void* context);
void znSnmpIfRegisterGetStackSize(ZnSnmpStackFn fn, void* context);
void znSnmpIfRegisterGetStackType(ZnSnmpStackFn fn, void* context);
void znSnmpIfRegisterGetStackName(ZnSnmpStackFn fn, void* context);

// The registered function's result for (argument, out); without one, *out = 0
// and ZN_SNMP_GEN_ERR.
int32_t znSnmpGetActiveStack(uint32_t argument, uintptr_t* out);
int32_t znSnmpSetActiveStack(uint32_t argument, uintptr_t* out);
int32_t znSnmpGetStackSize(uint32_t argument, uintptr_t* out);
int32_t znSnmpGetStackType(uint32_t argument, uintptr_t* out);
int32_t znSnmpGetStackName(uint32_t argument, uintptr_t* out);

// The object that the OID names, itself or as an instance one sub-identifier
// below it; NULL when there is none.
const ZnSnmpMibObject* znSnmpGetOidPtr(const uint32_t* oid, uint32_t length);
// The object that answers a get-next from the OID; the OID and its length are
// rewritten to the answer's (oid holds ZN_SNMP_OID_MAX sub-identifiers). NULL,
// with the OID untouched, at the end of the MIB.
const ZnSnmpMibObject* znSnmpGetNextOidPtr(uint32_t* oid, uint32_t* length);

// Reads the object the OID names into buffer (ZN_SNMP_VALUE_SIZE bytes) with
// its type and value length: the get function's result, ZN_SNMP_NO_SUCH_NAME,
// ZN_SNMP_NO_ACCESS, or ZN_SNMP_GEN_ERR for a text value without terminator.
int32_t znSnmpIfGet(const uint32_t* oid, uint32_t length, uint32_t* type, void* buffer, uint32_t* valueLength);
// As znSnmpIfGet for the next readable object after the OID, which is
// rewritten to that object's OID.
int32_t znSnmpIfGetNext(uint32_t* oid, uint32_t* length, uint32_t* type, void* buffer, uint32_t* valueLength);
// The set function's result, ZN_SNMP_NO_SUCH_NAME or ZN_SNMP_NO_ACCESS. The
// type is not checked.
int32_t znSnmpIfSet(const uint32_t* oid, uint32_t length, uint32_t type, const void* value);
// Direct access to object objectIndex of registration regIndex, with the
// sub-identifier given: ZN_SNMP_GEN_ERR for an index out of range or a missing
// function.
int32_t znSnmpIfGetByIndex(uint32_t regIndex, uint32_t objectIndex, uint32_t subId, uint32_t* type, void* buffer,
                           uint32_t* valueLength);
int32_t znSnmpIfSetByIndex(uint32_t regIndex, uint32_t objectIndex, uint32_t subId, uint32_t type,
                           const void* value);

// -1, 0 or 1: sub-identifiers compared as unsigned numbers, a prefix before
// the longer OID.
int znSnmpOidCompare(const uint32_t* a, uint32_t aLength, const uint32_t* b, uint32_t bLength);
// Copies length sub-identifiers and returns length.
uint32_t znSnmpOidCopy(uint32_t* target, const uint32_t* source, uint32_t length);

// Start and end hooks of the core start-up; the registry needs no set-up.
int znSnmpIfInit();
void znSnmpIfEnd();

#endif
