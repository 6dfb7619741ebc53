/*
 * Answers get, get-next and set by OID over the registry. All registrations' objects are walked as
 * one sequence taken to be in ascending OID order. An OID names an object when it equals the
 * object's OID or adds exactly one sub-identifier to it, and that last sub-identifier is passed to
 * the get or set function. A walk lists a table column's rows 1 to rowCount under the column's
 * OID, and get-next rewrites the caller's OID buffer in place with the answer. Value lengths come
 * from the object's type once its get function has filled the buffer.
 */
#include <algorithm>
#include <cstring>

#include "core/kernel/znlog.h"
#include "core/snmpif/znsnmpif.h"

namespace {

int compareOid(const uint32_t* a, uint32_t aLength, const uint32_t* b, uint32_t bLength)
{
    const uint32_t common = std::min(aLength, bLength);
    for (uint32_t i = 0; i < common; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    if (aLength == bLength) {
        return 0;
    }
    return aLength < bLength ? -1 : 1;
}

// Walks the objects of every registration in registration order; the
// registrations follow each other in OID order, so the walk is one ordered
// sequence.
class ObjectWalk {
public:
    const ZnSnmpMibObject* next()
    {
        const _ZnVectorZnRegMib* regs = znSnmpIfRegistry();
        // The registry is read again on every call, and registrations with no objects are passed
        // over.
        while (reg_ < regs->size) {
            const ZnRegMib& r = regs->data[reg_];
            if (object_ < r.count) {
                return &r.objects[object_++];
            }
            ++reg_;
            object_ = 0;
        }
        return nullptr;
    }

private:
    uint32_t reg_ = 0;
    uint32_t object_ = 0;
};

// Whether the OID names the object's OID followed by exactly one
// sub-identifier.
bool isInstanceOf(const uint32_t* oid, uint32_t length, const ZnSnmpMibObject* object)
{
    // A NULL object gives false; for object 1.3.6.1.2, the OID 1.3.6.1.2.0 qualifies and
    // 1.3.6.1.2.0.1 does not.
    return object != nullptr && object->oidLength + 1 == length &&
           compareOid(oid, object->oidLength, object->oid, object->oidLength) == 0;
}

bool isBelow(const uint32_t* oid, uint32_t length, const ZnSnmpMibObject* object)
{
    // Unlike isInstanceOf, any longer OID under the object counts.
    return length > object->oidLength && compareOid(oid, object->oidLength, object->oid, object->oidLength) == 0;
}

const ZnSnmpMibObject* answer(uint32_t* oid, uint32_t* length, const ZnSnmpMibObject* object)
{
    // The answer is the object's own OID, with no instance sub-identifier appended.
    std::copy_n(object->oid, object->oidLength, oid);
    *length = object->oidLength;
    return object;
}

const ZnSnmpMibObject* row(uint32_t* oid, uint32_t* length, const ZnSnmpMibObject* column, uint32_t number)
{
    std::copy_n(column->oid, column->oidLength, oid);
    // The column OID is shorter than ZN_SNMP_OID_MAX, so the row number still fits in the caller's
    // buffer.
    oid[column->oidLength] = number;
    *length = column->oidLength + 1;
    return column;
}

// The row after the one the OID names below the column; NULL after the last.
const ZnSnmpMibObject* nextRow(uint32_t* oid, uint32_t* length, const ZnSnmpMibObject* column)
{
    // Only the sub-identifier just below the column counts, and deeper ones are ignored. For a
    // column with 3 rows, row 2 steps to 3, row 3 gives NULL, and row 0 steps to 1.
    const uint32_t current = oid[column->oidLength];
    if (current < column->rowCount()) {
        return row(oid, length, column, current + 1);
    }
    return nullptr;
}

int32_t readValue(const ZnSnmpMibObject* object, uint32_t subId, uint32_t* type, void* buffer,
                  uint32_t* valueLength)
{
    // The type and length are filled in whatever the get function returns.
    const int32_t result = object->get(subId, buffer);
    *type = object->type;
    switch (object->type) {
    case ZN_SNMP_TYPE_INTEGER:
        *valueLength = 4;
        break;
    case ZN_SNMP_TYPE_OCTET_STRING:
    // An IpAddress is measured like a text, up to its terminator.
    case ZN_SNMP_TYPE_IP_ADDRESS: {
        const size_t text = strnlen(static_cast<const char*>(buffer), ZN_SNMP_VALUE_SIZE);
        if (text == ZN_SNMP_VALUE_SIZE) {
            // No terminator inside the buffer: the value cannot be trusted.
            *valueLength = 0;
            return result != 0 ? result : ZN_SNMP_GEN_ERR;
        }
        *valueLength = static_cast<uint32_t>(text);
        break;
    }
    default:
        *valueLength = 0;
        break;
    }
    return result;
}

const ZnSnmpMibObject* objectAt(uint32_t regIndex, uint32_t objectIndex)
{
    const _ZnVectorZnRegMib* regs = znSnmpIfRegistry();
    // Both indices are bounds-checked before the objects array is read.
    if (regIndex >= regs->size || objectIndex >= regs->data[regIndex].count) {
        return nullptr;
    }
    return &regs->data[regIndex].objects[objectIndex];
}

} // namespace

int znSnmpOidCompare(const uint32_t* a, uint32_t aLength, const uint32_t* b, uint32_t bLength)
{
    ZnLogTrace t("znSnmpOidCompare");
    return compareOid(a, aLength, b, bLength);
}

uint32_t znSnmpOidCopy(uint32_t* target, const uint32_t* source, uint32_t length)
{
    ZnLogTrace t("znSnmpOidCopy");
    std::copy_n(source, length, target);
    return length;
}

const ZnSnmpMibObject* znSnmpGetOidPtr(const uint32_t* oid, uint32_t length)
{
    ZnLogTrace t("znSnmpGetOidPtr");
    if (length == 0 || length > ZN_SNMP_OID_MAX) {
        return nullptr;
    }
    ObjectWalk walk;
    const ZnSnmpMibObject* previous = nullptr;
    while (const ZnSnmpMibObject* object = walk.next()) {
        // With objects 1.3.6.1.2 and 1.3.6.1.3, the request 1.3.6.1.2.0 sorts after the first, so
        // it becomes previous, and before the second, so it is found as an instance of the first.
        const int order = compareOid(oid, length, object->oid, object->oidLength);
        if (order == 0) {
            return object;
        }
        // The walk is ordered, so nothing after this object can match.
        if (order < 0) {
            return isInstanceOf(oid, length, previous) ? previous : nullptr;
        }
        previous = object;
    }
    // Past the last object only a row of a table column is still found.
    if (previous != nullptr && previous->rowCount != nullptr && isInstanceOf(oid, length, previous)) {
        return previous;
    }
    return nullptr;
}

const ZnSnmpMibObject* znSnmpGetNextOidPtr(uint32_t* oid, uint32_t* length)
{
    ZnLogTrace t("znSnmpGetNextOidPtr");
    const uint32_t n = *length;
    // A length of 0 compares below every object and so answers the first object.
    if (n > ZN_SNMP_OID_MAX) {
        return nullptr;
    }
    ObjectWalk walk;
    const ZnSnmpMibObject* previous = nullptr;
    while (const ZnSnmpMibObject* object = walk.next()) {
        const int order = compareOid(oid, n, object->oid, object->oidLength);
        // Objects before the request, and objects whose OID is a prefix of it, are passed over.
        if (order > 0) {
            previous = object;
            continue;
        }
        if (order == 0) {
            if (object->rowCount != nullptr) {
                return row(oid, length, object, 1);
            }
            // A scalar matched exactly answers with the next object, and with nothing when it is
            // the last one.
            const ZnSnmpMibObject* following = walk.next();
            return following != nullptr ? answer(oid, length, following) : nullptr;
        }
        // The request lies between the previous object and this one: a row
        // of the previous column, or nothing of the MIB.
        if (previous != nullptr && previous->rowCount != nullptr && isBelow(oid, n, previous)) {
            if (const ZnSnmpMibObject* next = nextRow(oid, length, previous)) {
                return next;
            }
            // After the previous column's last row, the answer moves on to row 1 under this
            // object.
            return row(oid, length, object, 1);
        }
        return answer(oid, length, object);
    }
    // Once the walk has passed every object, only a further row of the last column can still
    // answer.
    if (previous != nullptr && previous->rowCount != nullptr && isBelow(oid, n, previous)) {
        return nextRow(oid, length, previous);
    }
    return nullptr;
}

int32_t znSnmpIfGet(const uint32_t* oid, uint32_t length, uint32_t* type, void* buffer, uint32_t* valueLength)
{
    ZnLogTrace t("znSnmpIfGet");
    const ZnSnmpMibObject* object = znSnmpGetOidPtr(oid, length);
    if (object == nullptr) {
        return ZN_SNMP_NO_SUCH_NAME;
    }
    if (object->get == nullptr) {
        return ZN_SNMP_NO_ACCESS;
    }
    // For an exact match the last sub-identifier is the object's own; for an instance it is the
    // row number or the instance.
    return readValue(object, oid[length - 1], type, buffer, valueLength);
}

int32_t znSnmpIfGetNext(uint32_t* oid, uint32_t* length, uint32_t* type, void* buffer, uint32_t* valueLength)
{
    ZnLogTrace t("znSnmpIfGetNext");
    // Objects that cannot be read are stepped over. Each answer lies after
    // its request, so the walk ends; registrations out of order could break
    // that, and then the walk stops instead of circling.
    uint32_t request[ZN_SNMP_OID_MAX];
    for (;;) {
        // Clamped because the copy of the request only holds ZN_SNMP_OID_MAX sub-identifiers.
        const uint32_t requestLength = std::min(*length, ZN_SNMP_OID_MAX);
        std::copy_n(oid, requestLength, request);
        const ZnSnmpMibObject* object = znSnmpGetNextOidPtr(oid, length);
        if (object == nullptr || compareOid(oid, *length, request, requestLength) <= 0) {
            return ZN_SNMP_NO_SUCH_NAME;
        }
        if (object->get != nullptr) {
            // The row number, or for a scalar the last sub-identifier of its own OID, goes to the
            // get function.
            return readValue(object, oid[*length - 1], type, buffer, valueLength);
        }
    }
}

// The type argument is unnamed and never compared with the object's type.
int32_t znSnmpIfSet(const uint32_t* oid, uint32_t length, uint32_t, const void* value)
{
    ZnLogTrace t("znSnmpIfSet");
    const ZnSnmpMibObject* object = znSnmpGetOidPtr(oid, length);
    if (object == nullptr) {
        return ZN_SNMP_NO_SUCH_NAME;
    }
    if (object->set == nullptr) {
        return ZN_SNMP_NO_ACCESS;
    }
    return object->set(oid[length - 1], value);
}

int32_t znSnmpIfGetByIndex(uint32_t regIndex, uint32_t objectIndex, uint32_t subId, uint32_t* type, void* buffer,
                           uint32_t* valueLength)
{
    // No OID lookup is done: the sub-identifier goes to the get function as given.
    const ZnSnmpMibObject* object = objectAt(regIndex, objectIndex);
    if (object == nullptr || object->get == nullptr) {
        return ZN_SNMP_GEN_ERR;
    }
    return readValue(object, subId, type, buffer, valueLength);
}

int32_t znSnmpIfSetByIndex(uint32_t regIndex, uint32_t objectIndex, uint32_t subId, uint32_t, const void* value)
{
    // The sub-identifier and value go to the set function as given, and the type is ignored.
    const ZnSnmpMibObject* object = objectAt(regIndex, objectIndex);
    if (object == nullptr || object->set == nullptr) {
        return ZN_SNMP_GEN_ERR;
    }
    return object->set(subId, value);
}
