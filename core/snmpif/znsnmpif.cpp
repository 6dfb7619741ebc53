/*
 * Keeps the process-wide MIB registry and the table of stack callbacks. A registration is checked
 * object by object and then appended without sorting or any duplicate check, so keeping OID order
 * is up to the callers. The six callback slots start empty. Each query function calls its slot's
 * function and answers ZN_SNMP_GEN_ERR with *out = 0 while the slot is empty. Calls are traced to
 * the default log when one exists.
 */
#include "core/snmpif/znsnmpif.h"

#include "core/kernel/znlog.h"
#include "core/memory/znalloc.h"

namespace {

// Built before any code runs, so a module may register from a static
// constructor; it lives as long as the process.
_ZnVectorZnRegMib registry{nullptr, 0, 0, &znDefaultAlloc};

// Indices into stackCallbacks; STACK_CALLBACK_COUNT sizes the table, and TRAP is stored but has no
// query function here.
enum StackCallback : uint32_t {
    TRAP,
    GET_ACTIVE_STACK,
    SET_ACTIVE_STACK,
    GET_STACK_SIZE,
    GET_STACK_TYPE,
    GET_STACK_NAME,
    STACK_CALLBACK_COUNT,
};

struct StackCallbackPair {
    ZnSnmpStackFn fn;
    void* context;
};

// Zero-initialised, so every slot's function is NULL until it is registered.
StackCallbackPair stackCallbacks[STACK_CALLBACK_COUNT] = {};

void trace(uint32_t event, const char* name)
{
    if (ZnLog* log = znLogDefault()) {
        znLogPrint(log, event, name);
    }
}

// The LEAVE name may differ from the ENTER name: the get-active-stack
// registration's LEAVE record carries the name that log readers match on.
void storeStackCallback(StackCallback slot, ZnSnmpStackFn fn, void* context, const char* enter, const char* leave)
{
    trace(ZN_LOG_ENTER, enter);
    stackCallbacks[slot] = {fn, context};
    trace(ZN_LOG_LEAVE, leave);
}

int32_t askStack(StackCallback slot, const char* name, uint32_t argument, uintptr_t* out)
{
    // The context stored beside the function is never handed to it.
    ZnLogTrace t(name);
    if (stackCallbacks[slot].fn == nullptr) {
        *out = 0;
        return ZN_SNMP_GEN_ERR;
    }
    return stackCallbacks[slot].fn(argument, out);
}

bool validObjects(const ZnSnmpMibObject* objects, uint32_t count)
{
    // A count of 0 is accepted even with NULL objects; such a registration holds nothing for a
    // walk to visit.
    if (count > 0 && objects == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The get-next answer for a table column appends the row number.
        if (objects[i].oid == nullptr || objects[i].oidLength == 0 || objects[i].oidLength >= ZN_SNMP_OID_MAX) {
            return false;
        }
    }
    return true;
}

} // namespace

_ZnVectorZnRegMib* znSnmpIfRegistry()
{
    return &registry;
}

int znSnmpIfRegisterMib(uint32_t word0, uint32_t word1, const ZnSnmpMibObject* objects, uint32_t count)
{
    ZnLogTrace t("znSnmpIfRegisterMib");
    if (!validObjects(objects, count)) {
        return 0;
    }
    const ZnRegMib entry{word0, word1, objects, count};
    // Success is judged by whether the size grew, not by a result from the push-back.
    const uint32_t before = registry.size;
    _ZnVectorZnRegMibPushBack(&registry, &entry);
    return registry.size > before ? 1 : 0;
}

void znSnmpIfRegisterTrap(ZnSnmpStackFn fn, void* context)
{
    storeStackCallback(TRAP, fn, context, "znSnmpIfRegisterTrap", "znSnmpIfRegisterTrap");
}

void znSnmpIfRegisterGetActiveStack(ZnSnmpStackFn fn, void* context)
{
    storeStackCallback(GET_ACTIVE_STACK, fn, context, "znSnmpIfRegisterGetActiveStack",
                       "znSnmpIfGetRegisterActiveStack");
}

void znSnmpIfRegisterSetActiveStack(ZnSnmpStackFn fn, void* context)
{
    storeStackCallback(SET_ACTIVE_STACK, fn, context, "znSnmpIfRegisterSetActiveStack",
                       "znSnmpIfRegisterSetActiveStack");
}

void znSnmpIfRegisterGetStackSize(ZnSnmpStackFn fn, void* context)
{
    storeStackCallback(GET_STACK_SIZE, fn, context, "znSnmpIfRegisterGetStackSize", "znSnmpIfRegisterGetStackSize");
}

void znSnmpIfRegisterGetStackType(ZnSnmpStackFn fn, void* context)
{
    storeStackCallback(GET_STACK_TYPE, fn, context, "znSnmpIfRegisterGetStackType", "znSnmpIfRegisterGetStackType");
}

void znSnmpIfRegisterGetStackName(ZnSnmpStackFn fn, void* context)
{
    storeStackCallback(GET_STACK_NAME, fn, context, "znSnmpIfRegisterGetStackName", "znSnmpIfRegisterGetStackName");
}

int32_t znSnmpGetActiveStack(uint32_t argument, uintptr_t* out)
{
    return askStack(GET_ACTIVE_STACK, "znSnmpGetActiveStack", argument, out);
}

int32_t znSnmpSetActiveStack(uint32_t argument, uintptr_t* out)
{
    return askStack(SET_ACTIVE_STACK, "znSnmpSetActiveStack", argument, out);
}

int32_t znSnmpGetStackSize(uint32_t argument, uintptr_t* out)
{
    return askStack(GET_STACK_SIZE, "znSnmpGetStackSize", argument, out);
}

int32_t znSnmpGetStackType(uint32_t argument, uintptr_t* out)
{
    return askStack(GET_STACK_TYPE, "znSnmpGetStackType", argument, out);
}

int32_t znSnmpGetStackName(uint32_t argument, uintptr_t* out)
{
    return askStack(GET_STACK_NAME, "znSnmpGetStackName", argument, out);
}

int znSnmpIfInit()
{
    return 1;
}

void znSnmpIfEnd() {}
