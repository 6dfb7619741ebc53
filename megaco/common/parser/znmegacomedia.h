/*
 * Declares the Stream and Media descriptor types and their C-style API. Objects are constructed in
 * caller-provided storage, constructed as copies, assigned, destructed, and read or changed
 * through setters and getters. Streams live in a generated vector whose element copy and destruct
 * are routed through ZnMegacoStreamDescriptorOps. A predicate type lets callers search a stream
 * range, which is how the default stream 1 is found.
 */
#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOMEDIA_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOMEDIA_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znvector.h"
#include "megaco/common/parser/znmegacodescriptors.h"
#include "megaco/common/parser/znmegacoparameterlist.h"
#include "sdp/znsdpmsg.h"

// The Stream descriptor (LocalControl and the Local and Remote session
// descriptions) and the Media descriptor that holds the streams.

// 0 = not given.
enum ZnMegacoStreamMode : uint32_t {
    // Named modes start at 1, so a mode of 0 means the stream carries no mode and IsSet ignores
    // it.
    ZN_MEGACOSTREAMMODE_INACTIVE = 1,
    ZN_MEGACOSTREAMMODE_SENDONLY = 2,
    ZN_MEGACOSTREAMMODE_RECVONLY = 3,
    ZN_MEGACOSTREAMMODE_SENDRECV = 4,
    ZN_MEGACOSTREAMMODE_LOOPBACK = 5,
};

struct ZnMegacoStreamDescriptor {
    // The stream number. Stream 1 is the one GetDefaultStream finds or appends.
    uint32_t streamId;
    ZnSdpMsgList local;  // one message per "v=" block
    ZnSdpMsgList remote;
    uint32_t localSet;   // given, possibly empty
    uint32_t remoteSet;
    ZnMegacoStreamMode mode;
    // Both reserve values default to 0. Only the given bits tell a peer's written 0 apart from
    // absence.
    uint32_t reserveValue;
    uint32_t reserveGroup;
    // Parameters keyed by package item, set and read through the LocalControl parameter functions.
    ZnMegacoParameterList localControl;
    uint32_t given; // ZN_MEGACOSTREAM_GIVEN_* bits: LocalControl fields a peer wrote, even as Off
};

// The LocalControl fields of a stream that were read from a message.
enum : uint32_t {
    // Distinct single bits, so they combine with OR in MarkGiven and can be tested one by one in
    // the given mask.
    ZN_MEGACOSTREAM_GIVEN_RESERVEVALUE = 1,
    ZN_MEGACOSTREAM_GIVEN_RESERVEGROUP = 2,
};

// Constructs into raw storage with the default allocator; the A variant takes an explicit one.
// Both leave every field unset.
ZnMegacoStreamDescriptor* znMegacoStreamDescriptorConstruct(ZnMegacoStreamDescriptor* d, uint32_t streamId);
ZnMegacoStreamDescriptor* znMegacoStreamDescriptorConstructA(ZnMegacoStreamDescriptor* d, uint32_t streamId,
                                                             ZnAlloc* alloc);
// Builds d as a deep copy of src using alloc. d must not already be constructed.
ZnMegacoStreamDescriptor* znMegacoStreamDescriptorConstructCopy(ZnMegacoStreamDescriptor* d,
                                                                const ZnMegacoStreamDescriptor* src, ZnAlloc* alloc);
void znMegacoStreamDescriptorDestruct(ZnMegacoStreamDescriptor* d);
// Assigns into an already constructed d. Copying a descriptor onto itself does nothing.
ZnMegacoStreamDescriptor* znMegacoStreamDescriptorCopy(ZnMegacoStreamDescriptor* d,
                                                       const ZnMegacoStreamDescriptor* src);
void znMegacoStreamDescriptorSetMode(ZnMegacoStreamDescriptor* d, ZnMegacoStreamMode mode);
// Both add functions copy msg and then mark that side as given.
void znMegacoStreamDescriptorAddLocal(ZnMegacoStreamDescriptor* d, const ZnSdpMsg* msg);
void znMegacoStreamDescriptorAddRemote(ZnMegacoStreamDescriptor* d, const ZnSdpMsg* msg);
// The same, taking msg over without a copy: msg is left raw (nothing to destruct).
void znMegacoStreamDescriptorAddLocalMove(ZnMegacoStreamDescriptor* d, ZnSdpMsg* msg);
void znMegacoStreamDescriptorAddRemoteMove(ZnMegacoStreamDescriptor* d, ZnSdpMsg* msg);
// Clear empties a side and marks it not given. SetLocalEmpty and SetRemoteEmpty empty it but keep
// it given.
void znMegacoStreamDescriptorClearLocal(ZnMegacoStreamDescriptor* d);
void znMegacoStreamDescriptorClearRemote(ZnMegacoStreamDescriptor* d);
void znMegacoStreamDescriptorSetLocalEmpty(ZnMegacoStreamDescriptor* d);
void znMegacoStreamDescriptorSetRemoteEmpty(ZnMegacoStreamDescriptor* d);
void znMegacoStreamDescriptorSetLocalControlParameter(ZnMegacoStreamDescriptor* d, const ZnMegacoPackageItem* name,
                                                      const ZnMegacoParameterValue* value);
void znMegacoStreamDescriptorSetReserveValue(ZnMegacoStreamDescriptor* d, uint32_t reserve);
void znMegacoStreamDescriptorSetReserveGroup(ZnMegacoStreamDescriptor* d, uint32_t reserve);
uint32_t znMegacoStreamDescriptorGetId(const ZnMegacoStreamDescriptor* d);
ZnMegacoStreamMode znMegacoStreamDescriptorGetMode(const ZnMegacoStreamDescriptor* d);
uint32_t znMegacoStreamDescriptorGetNumLocal(const ZnMegacoStreamDescriptor* d);
uint32_t znMegacoStreamDescriptorGetNumRemote(const ZnMegacoStreamDescriptor* d);
// i runs from 0 to GetNumLocal or GetNumRemote minus one.
ZnSdpMsg* znMegacoStreamDescriptorGetLocal(const ZnMegacoStreamDescriptor* d, uint32_t i);
ZnSdpMsg* znMegacoStreamDescriptorGetRemote(const ZnMegacoStreamDescriptor* d, uint32_t i);
// The whole Local and Remote lists, which the stack hands to the media layer and replaces at once.
ZnSdpMsgList* znMegacoStreamDescriptorGetLocalList(const ZnMegacoStreamDescriptor* d);
ZnSdpMsgList* znMegacoStreamDescriptorGetRemoteList(const ZnMegacoStreamDescriptor* d);
// Return 1 or 0, not the raw flag.
int znMegacoStreamDescriptorIsLocalSet(const ZnMegacoStreamDescriptor* d);
int znMegacoStreamDescriptorIsRemoteSet(const ZnMegacoStreamDescriptor* d);
ZnMegacoParameterValue* znMegacoStreamDescriptorGetLocalControlParameter(const ZnMegacoStreamDescriptor* d,
                                                                         const ZnMegacoPackageItem* name);
ZnMegacoParameterList* znMegacoStreamDescriptorGetLocalControlParameters(const ZnMegacoStreamDescriptor* d);
uint32_t znMegacoStreamDescriptorGetReserveValue(const ZnMegacoStreamDescriptor* d);
uint32_t znMegacoStreamDescriptorGetReserveGroup(const ZnMegacoStreamDescriptor* d);
// Marks LocalControl fields as given (ZN_MEGACOSTREAM_GIVEN_* bits): the stream
// is then set and the encoder writes them even when they are Off.
void znMegacoStreamDescriptorMarkGiven(ZnMegacoStreamDescriptor* d, uint32_t fields);
uint32_t znMegacoStreamDescriptorGetGiven(const ZnMegacoStreamDescriptor* d);
// Nonzero when any field other than streamId differs from its constructed value.
int znMegacoStreamDescriptorIsSet(const ZnMegacoStreamDescriptor* d);

// Lets the generated vector deep-copy and destruct streams. copyConstruct reports success as a
// non-null result from ConstructCopy.
struct ZnMegacoStreamDescriptorOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnMegacoStreamDescriptor* slot, const ZnMegacoStreamDescriptor* source, ZnAlloc* alloc)
    {
        return znMegacoStreamDescriptorConstructCopy(slot, source, alloc) != nullptr;
    }
    static void destruct(ZnMegacoStreamDescriptor* d) { znMegacoStreamDescriptorDestruct(d); }
};

// Declares the _ZnVectorZnMegacoStreamDescriptor type and the Construct, Destruct, Clear and Impl
// names used in znmegacomedia.cpp, plus a pop-back operation.
ZN_VECTOR_DECLARE(ZnMegacoStreamDescriptor, ZnMegacoStreamDescriptor, ZnMegacoStreamDescriptorOps)
ZN_VECTOR_DECLARE_POPBACK(ZnMegacoStreamDescriptor)

struct ZnMegacoMediaDescriptor {
    // Streams in insertion order; ids are not kept sorted or unique by this code.
    _ZnVectorZnMegacoStreamDescriptor streams;
    ZnMegacoTerminationStateDescriptor terminationState;
};

// Returns nonzero for a match; data is passed through unchanged from the search call.
typedef int (*ZnMegacoStreamPredicate)(const ZnMegacoStreamDescriptor* stream, void* data);

ZnMegacoMediaDescriptor* znMegacoMediaDescriptorConstruct(ZnMegacoMediaDescriptor* d);
ZnMegacoMediaDescriptor* znMegacoMediaDescriptorConstructA(ZnMegacoMediaDescriptor* d, ZnAlloc* alloc);
ZnMegacoMediaDescriptor* znMegacoMediaDescriptorConstructCopy(ZnMegacoMediaDescriptor* d,
                                                              const ZnMegacoMediaDescriptor* src, ZnAlloc* alloc);
void znMegacoMediaDescriptorDestruct(ZnMegacoMediaDescriptor* d);
// Deep-copies both the streams and the termination state into an already constructed d.
ZnMegacoMediaDescriptor* znMegacoMediaDescriptorCopy(ZnMegacoMediaDescriptor* d, const ZnMegacoMediaDescriptor* src);
void znMegacoMediaDescriptorAddStream(ZnMegacoMediaDescriptor* d, const ZnMegacoStreamDescriptor* stream);
void znMegacoMediaDescriptorClear(ZnMegacoMediaDescriptor* d);
void znMegacoMediaDescriptorSetTerminationState(ZnMegacoMediaDescriptor* d,
                                                const ZnMegacoTerminationStateDescriptor* state);
uint32_t znMegacoMediaDescriptorGetNumStreams(const ZnMegacoMediaDescriptor* d);
// Returns a pointer into the vector storage; i must be below GetNumStreams.
ZnMegacoStreamDescriptor* znMegacoMediaDescriptorGetStream(const ZnMegacoMediaDescriptor* d, uint32_t i);
ZnMegacoTerminationStateDescriptor* znMegacoMediaDescriptorGetTerminationState(const ZnMegacoMediaDescriptor* d);
// Searches the half-open range [begin, end) and returns end when nothing matches.
ZnMegacoStreamDescriptor* znMegacoMediaDescriptorFindStreamIf(ZnMegacoStreamDescriptor* begin,
                                                              ZnMegacoStreamDescriptor* end,
                                                              ZnMegacoStreamPredicate predicate, void* data);
// Predicate matching streamId 1, used by GetDefaultStream.
int znMegacoMediaDescriptorIsStreamOne(const ZnMegacoStreamDescriptor* stream, void* data);
// Stream 1, appended first when there is none.
ZnMegacoStreamDescriptor* znMegacoMediaDescriptorGetDefaultStream(ZnMegacoMediaDescriptor* d);
// Nonzero when any stream is set or when the termination state is set.
int znMegacoMediaDescriptorIsSet(const ZnMegacoMediaDescriptor* d);

#endif
