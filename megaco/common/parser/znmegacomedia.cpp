/*
 * Builds, copies and queries Stream descriptors and the Media descriptor that holds them. A stream
 * keeps two SDP message lists, two flags that record whether Local or Remote was given (even when
 * empty), a mode, two reserve values, a mask of given bits and a LocalControl parameter list. The
 * media descriptor holds a vector of streams and a termination-state descriptor. Construct
 * functions without the A suffix use znDefaultAlloc. ConstructCopy builds into unconstructed
 * storage, while Copy assigns into a target that is already constructed. Failed list copies and
 * appends go through znMegacoModelCheckAlloc, which stops the process with "out of memory" instead
 * of returning an error.
 */
#include "megaco/common/parser/znmegacomedia.h"

#include "megaco/common/parser/znmegacomodelalloc.h"

ZnMegacoStreamDescriptor* znMegacoStreamDescriptorConstruct(ZnMegacoStreamDescriptor* d, uint32_t streamId)
{
    // Forwards to the A variant with the process-wide default allocator.
    return znMegacoStreamDescriptorConstructA(d, streamId, &znDefaultAlloc);
}

ZnMegacoStreamDescriptor* znMegacoStreamDescriptorConstructA(ZnMegacoStreamDescriptor* d, uint32_t streamId,
                                                             ZnAlloc* alloc)
{
    // Every field starts at its "not given" value, which is what znMegacoStreamDescriptorIsSet
    // tests against. The only exception is streamId, which IsSet ignores.
    d->streamId = streamId;
    znSdpMsgListConstructA(&d->local, alloc);
    znSdpMsgListConstructA(&d->remote, alloc);
    // A flag of 0 means Local or Remote was never given. SetLocalEmpty and SetRemoteEmpty are the
    // only way to get flag 1 with an empty list.
    d->localSet = 0;
    d->remoteSet = 0;
    // 0 is the mode's not-given value; the named modes start at 1.
    d->mode = ZnMegacoStreamMode{0};
    d->reserveValue = 0;
    d->reserveGroup = 0;
    d->given = 0;
    znMegacoParameterListConstructA(&d->localControl, alloc);
    return d;
}

ZnMegacoStreamDescriptor* znMegacoStreamDescriptorConstructCopy(ZnMegacoStreamDescriptor* d,
                                                                const ZnMegacoStreamDescriptor* src, ZnAlloc* alloc)
{
    d->streamId = src->streamId;
    // A failed SDP list copy stops the process here, under this function's name.
    znMegacoModelCheckAlloc(znSdpMsgListConstructCopyA(&d->local, &src->local, alloc),
                            "znMegacoStreamDescriptorConstructCopy");
    znMegacoModelCheckAlloc(znSdpMsgListConstructCopyA(&d->remote, &src->remote, alloc),
                            "znMegacoStreamDescriptorConstructCopy");
    d->localSet = src->localSet;
    d->remoteSet = src->remoteSet;
    d->mode = src->mode;
    d->reserveValue = src->reserveValue;
    d->reserveGroup = src->reserveGroup;
    d->given = src->given;
    // ConstructCopy only constructs the parameter list, with alloc. The shown code does not pass
    // its result to the allocation check.
    znMegacoParameterListConstructCopy(&d->localControl, &src->localControl, alloc);
    return d;
}

void znMegacoStreamDescriptorDestruct(ZnMegacoStreamDescriptor* d)
{
    znSdpMsgListDestruct(&d->local);
    znSdpMsgListDestruct(&d->remote);
    znMegacoParameterListDestruct(&d->localControl);
}

ZnMegacoStreamDescriptor* znMegacoStreamDescriptorCopy(ZnMegacoStreamDescriptor* d,
                                                       const ZnMegacoStreamDescriptor* src)
{
    // A self-copy returns at once, so no list is ever copied onto itself.
    if (d == src) {
        return d;
    }
    d->streamId = src->streamId;
    znMegacoModelCheckAlloc(znSdpMsgListCopy(&d->local, &src->local), "znMegacoStreamDescriptorCopy");
    znMegacoModelCheckAlloc(znSdpMsgListCopy(&d->remote, &src->remote), "znMegacoStreamDescriptorCopy");
    d->localSet = src->localSet;
    d->remoteSet = src->remoteSet;
    d->mode = src->mode;
    d->reserveValue = src->reserveValue;
    d->reserveGroup = src->reserveGroup;
    d->given = src->given;
    znMegacoParameterListCopy(&d->localControl, &src->localControl);
    return d;
}

void znMegacoStreamDescriptorSetMode(ZnMegacoStreamDescriptor* d, ZnMegacoStreamMode mode)
{
    d->mode = mode;
}

namespace {

void addMessage(ZnSdpMsgList* list, uint32_t* given, const ZnSdpMsg* msg, const char* function)
{
    // Success is judged by the size growing by exactly one. The check gets the list on success and
    // null otherwise, so a failed add stops the process before the flag is touched. After a
    // successful add, the side always counts as given.
    const uint32_t before = znSdpMsgListGetSize(list);
    znSdpMsgListAddElement(list, msg);
    znMegacoModelCheckAlloc(znSdpMsgListGetSize(list) == before + 1 ? list : nullptr, function);
    *given = 1;
}

// Same as addMessage, but the message is taken over by the list's move add instead of being
// copied.
void moveMessage(ZnSdpMsgList* list, uint32_t* given, ZnSdpMsg* msg, const char* function)
{
    const uint32_t before = znSdpMsgListGetSize(list);
    znSdpMsgListAddElementMove(list, msg);
    znMegacoModelCheckAlloc(znSdpMsgListGetSize(list) == before + 1 ? list : nullptr, function);
    *given = 1;
}

} // namespace

void znMegacoStreamDescriptorAddLocalMove(ZnMegacoStreamDescriptor* d, ZnSdpMsg* msg)
{
    moveMessage(&d->local, &d->localSet, msg, "znMegacoStreamDescriptorAddLocalMove");
}

void znMegacoStreamDescriptorAddRemoteMove(ZnMegacoStreamDescriptor* d, ZnSdpMsg* msg)
{
    moveMessage(&d->remote, &d->remoteSet, msg, "znMegacoStreamDescriptorAddRemoteMove");
}

void znMegacoStreamDescriptorAddLocal(ZnMegacoStreamDescriptor* d, const ZnSdpMsg* msg)
{
    addMessage(&d->local, &d->localSet, msg, "znMegacoStreamDescriptorAddLocal");
}

void znMegacoStreamDescriptorAddRemote(ZnMegacoStreamDescriptor* d, const ZnSdpMsg* msg)
{
    addMessage(&d->remote, &d->remoteSet, msg, "znMegacoStreamDescriptorAddRemote");
}

void znMegacoStreamDescriptorClearLocal(ZnMegacoStreamDescriptor* d)
{
    // Clearing also drops the flag, so afterwards Local reads as never given. SetLocalEmpty below
    // keeps the flag at 1 instead.
    znSdpMsgListClear(&d->local);
    d->localSet = 0;
}

void znMegacoStreamDescriptorClearRemote(ZnMegacoStreamDescriptor* d)
{
    znSdpMsgListClear(&d->remote);
    d->remoteSet = 0;
}

void znMegacoStreamDescriptorSetLocalEmpty(ZnMegacoStreamDescriptor* d)
{
    // Empties the list but leaves the flag at 1, so an explicitly empty Local still counts as
    // given and as set.
    znSdpMsgListClear(&d->local);
    d->localSet = 1;
}

void znMegacoStreamDescriptorSetRemoteEmpty(ZnMegacoStreamDescriptor* d)
{
    znSdpMsgListClear(&d->remote);
    d->remoteSet = 1;
}

void znMegacoStreamDescriptorSetLocalControlParameter(ZnMegacoStreamDescriptor* d, const ZnMegacoPackageItem* name,
                                                      const ZnMegacoParameterValue* value)
{
    // Delegates to the parameter list, which stores the value under the package item name.
    znMegacoParameterListSet(&d->localControl, name, value);
}

void znMegacoStreamDescriptorSetReserveValue(ZnMegacoStreamDescriptor* d, uint32_t reserve)
{
    d->reserveValue = reserve;
}

void znMegacoStreamDescriptorSetReserveGroup(ZnMegacoStreamDescriptor* d, uint32_t reserve)
{
    d->reserveGroup = reserve;
}

uint32_t znMegacoStreamDescriptorGetId(const ZnMegacoStreamDescriptor* d)
{
    return d->streamId;
}

ZnMegacoStreamMode znMegacoStreamDescriptorGetMode(const ZnMegacoStreamDescriptor* d)
{
    return d->mode;
}

uint32_t znMegacoStreamDescriptorGetNumLocal(const ZnMegacoStreamDescriptor* d)
{
    return znSdpMsgListGetSize(&d->local);
}

uint32_t znMegacoStreamDescriptorGetNumRemote(const ZnMegacoStreamDescriptor* d)
{
    return znSdpMsgListGetSize(&d->remote);
}

ZnSdpMsg* znMegacoStreamDescriptorGetLocal(const ZnMegacoStreamDescriptor* d, uint32_t i)
{
    // Reads through the whole-list accessor, so index handling is that of znSdpMsgListGetElement.
    return znSdpMsgListGetElement(znMegacoStreamDescriptorGetLocalList(d), i);
}

ZnSdpMsg* znMegacoStreamDescriptorGetRemote(const ZnMegacoStreamDescriptor* d, uint32_t i)
{
    return znSdpMsgListGetElement(znMegacoStreamDescriptorGetRemoteList(d), i);
}

ZnSdpMsgList* znMegacoStreamDescriptorGetLocalList(const ZnMegacoStreamDescriptor* d)
{
    // The const_cast hands out a mutable list even from a const descriptor.
    return const_cast<ZnSdpMsgList*>(&d->local);
}

ZnSdpMsgList* znMegacoStreamDescriptorGetRemoteList(const ZnMegacoStreamDescriptor* d)
{
    return const_cast<ZnSdpMsgList*>(&d->remote);
}

int znMegacoStreamDescriptorIsLocalSet(const ZnMegacoStreamDescriptor* d)
{
    // Normalises any nonzero flag to exactly 1.
    return d->localSet != 0 ? 1 : 0;
}

int znMegacoStreamDescriptorIsRemoteSet(const ZnMegacoStreamDescriptor* d)
{
    return d->remoteSet != 0 ? 1 : 0;
}

ZnMegacoParameterValue* znMegacoStreamDescriptorGetLocalControlParameter(const ZnMegacoStreamDescriptor* d,
                                                                         const ZnMegacoPackageItem* name)
{
    return znMegacoParameterListGet(&d->localControl, name);
}

ZnMegacoParameterList* znMegacoStreamDescriptorGetLocalControlParameters(const ZnMegacoStreamDescriptor* d)
{
    return const_cast<ZnMegacoParameterList*>(&d->localControl);
}

uint32_t znMegacoStreamDescriptorGetReserveValue(const ZnMegacoStreamDescriptor* d)
{
    return d->reserveValue;
}

uint32_t znMegacoStreamDescriptorGetReserveGroup(const ZnMegacoStreamDescriptor* d)
{
    return d->reserveGroup;
}

void znMegacoStreamDescriptorMarkGiven(ZnMegacoStreamDescriptor* d, uint32_t fields)
{
    // Bits accumulate with OR and are never cleared here. Example: marking
    // ZN_MEGACOSTREAM_GIVEN_RESERVEVALUE (1) and then ZN_MEGACOSTREAM_GIVEN_RESERVEGROUP (2)
    // leaves given = 3.
    d->given |= fields;
}

uint32_t znMegacoStreamDescriptorGetGiven(const ZnMegacoStreamDescriptor* d)
{
    return d->given;
}

int znMegacoStreamDescriptorIsSet(const ZnMegacoStreamDescriptor* d)
{
    // A stream counts as set when any field differs from its constructed value; streamId is not
    // checked. Example: reserveValue 0 with given = 1 is still set, so a peer's explicit Off
    // survives. A stream that only has an id is not set.
    return d->localSet != 0 || d->remoteSet != 0 || d->mode != 0 || d->reserveValue != 0 || d->reserveGroup != 0 ||
                   d->given != 0 || !znMegacoParameterListIsEmpty(&d->localControl)
               ? 1
               : 0;
}

ZnMegacoMediaDescriptor* znMegacoMediaDescriptorConstruct(ZnMegacoMediaDescriptor* d)
{
    // Forwards with the default allocator.
    return znMegacoMediaDescriptorConstructA(d, &znDefaultAlloc);
}

ZnMegacoMediaDescriptor* znMegacoMediaDescriptorConstructA(ZnMegacoMediaDescriptor* d, ZnAlloc* alloc)
{
    // The stream vector starts empty. The termination-state descriptor is constructed with the
    // same allocator.
    _ZnVectorZnMegacoStreamDescriptorConstruct(&d->streams, alloc);
    znMegacoTerminationStateDescriptorConstructA(&d->terminationState, alloc);
    return d;
}

ZnMegacoMediaDescriptor* znMegacoMediaDescriptorConstructCopy(ZnMegacoMediaDescriptor* d,
                                                              const ZnMegacoMediaDescriptor* src, ZnAlloc* alloc)
{
    // Element copies go through the vector instance declared with ZnMegacoStreamDescriptorOps. A
    // failed vector copy stops the process.
    znMegacoModelVectorConstructCopy<_ZnVectorZnMegacoStreamDescriptorImpl>(&d->streams, &src->streams, alloc,
                                                                            "znMegacoMediaDescriptorConstructCopy");
    znMegacoTerminationStateDescriptorConstructCopy(&d->terminationState, &src->terminationState, alloc);
    return d;
}

void znMegacoMediaDescriptorDestruct(ZnMegacoMediaDescriptor* d)
{
    _ZnVectorZnMegacoStreamDescriptorDestruct(&d->streams);
    znMegacoTerminationStateDescriptorDestruct(&d->terminationState);
}

ZnMegacoMediaDescriptor* znMegacoMediaDescriptorCopy(ZnMegacoMediaDescriptor* d, const ZnMegacoMediaDescriptor* src)
{
    // Assigns the whole stream vector and then the termination state. Either copy failing stops
    // the process.
    znMegacoModelVectorCopy<_ZnVectorZnMegacoStreamDescriptorImpl>(&d->streams, &src->streams,
                                                                   "znMegacoMediaDescriptorCopy");
    znMegacoTerminationStateDescriptorCopy(&d->terminationState, &src->terminationState);
    return d;
}

void znMegacoMediaDescriptorAddStream(ZnMegacoMediaDescriptor* d, const ZnMegacoStreamDescriptor* stream)
{
    // Appends a copy of stream. If the vector did not grow by one, the process stops with "out of
    // memory".
    znMegacoModelAppend<_ZnVectorZnMegacoStreamDescriptorImpl>(&d->streams, stream, "znMegacoMediaDescriptorAddStream");
}

void znMegacoMediaDescriptorClear(ZnMegacoMediaDescriptor* d)
{
    // Removes every stream but leaves the termination state as it was.
    _ZnVectorZnMegacoStreamDescriptorClear(&d->streams);
}

void znMegacoMediaDescriptorSetTerminationState(ZnMegacoMediaDescriptor* d,
                                                const ZnMegacoTerminationStateDescriptor* state)
{
    // The state is deep-copied, so the caller keeps ownership of its own descriptor.
    znMegacoTerminationStateDescriptorCopy(&d->terminationState, state);
}

uint32_t znMegacoMediaDescriptorGetNumStreams(const ZnMegacoMediaDescriptor* d)
{
    return d->streams.size;
}

ZnMegacoStreamDescriptor* znMegacoMediaDescriptorGetStream(const ZnMegacoMediaDescriptor* d, uint32_t i)
{
    // Pointer arithmetic into the vector storage; i is expected to be below GetNumStreams.
    return d->streams.data + i;
}

ZnMegacoTerminationStateDescriptor* znMegacoMediaDescriptorGetTerminationState(const ZnMegacoMediaDescriptor* d)
{
    return const_cast<ZnMegacoTerminationStateDescriptor*>(&d->terminationState);
}

ZnMegacoStreamDescriptor* znMegacoMediaDescriptorFindStreamIf(ZnMegacoStreamDescriptor* begin,
                                                              ZnMegacoStreamDescriptor* end,
                                                              ZnMegacoStreamPredicate predicate, void* data)
{
    // Linear search over the half-open range [begin, end). It returns the first stream for which
    // the predicate is nonzero, or end when none matches.
    for (ZnMegacoStreamDescriptor* s = begin; s != end; ++s) {
        if (predicate(s, data) != 0) {
            return s;
        }
    }
    return end;
}

int znMegacoMediaDescriptorIsStreamOne(const ZnMegacoStreamDescriptor* stream, void*)
{
    // The data argument is unused; the match is streamId == 1 only.
    return stream->streamId == 1 ? 1 : 0;
}

ZnMegacoStreamDescriptor* znMegacoMediaDescriptorGetDefaultStream(ZnMegacoMediaDescriptor* d)
{
    // The search range covers every stream currently in the vector.
    ZnMegacoStreamDescriptor* begin = d->streams.data;
    ZnMegacoStreamDescriptor* end = begin + d->streams.size;
    ZnMegacoStreamDescriptor* found =
        znMegacoMediaDescriptorFindStreamIf(begin, end, znMegacoMediaDescriptorIsStreamOne, nullptr);
    if (found != end) {
        return found;
    }
    // With no stream 1, a temporary stream 1 is built with the default allocator, a copy is
    // appended, and the temporary is destructed. The last element, which is the new copy, is
    // returned. Example: streams with ids 2 and 3 gain stream 1 at index 2.
    ZnMegacoStreamDescriptor stream;
    znMegacoStreamDescriptorConstruct(&stream, 1);
    znMegacoMediaDescriptorAddStream(d, &stream);
    znMegacoStreamDescriptorDestruct(&stream);
    return d->streams.data + d->streams.size - 1;
}

int znMegacoMediaDescriptorIsSet(const ZnMegacoMediaDescriptor* d)
{
    // Any set stream makes the media descriptor set. With no streams, or none set, the answer is
    // the termination state's IsSet.
    for (uint32_t i = 0; i < d->streams.size; ++i) {
        if (znMegacoStreamDescriptorIsSet(d->streams.data + i)) {
            return 1;
        }
    }
    return znMegacoTerminationStateDescriptorIsSet(&d->terminationState);
}
