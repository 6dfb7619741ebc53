/*
 * Sends encoded Megaco messages out through sockets and hands received ones to the text parser. On
 * the way out, the text sits after a reserve in its stream buffer. An optional hook may rewrite
 * it. When a peer key exists, an authentication header is written in front of the text, and for
 * TCP a TPKT header goes in front of that, so the text is never moved. On the way in, a message
 * passes the admission check, the digest check of its authentication header and the raw hook, and
 * is then parsed. The parser callbacks share one ZnMegacoRecvContext: the mId callback binds and
 * holds the remote entity that the later callbacks hand to the transaction manager, and that hold
 * is let go once the parse ends.
 */
#include "megaco/common/transport/znmegacoedge.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/znlog.h"
#include "core/util/znstrutil.h"
#include "megaco/common/parser/znmegacoencoder.h"
#include "megaco/common/parser/znmegacoencoderoptions.h"
#include "megaco/common/transport/znmegacoentity.h"
#include "megaco/common/transport/znmegacologmask.h"
#include "megaco/common/transport/znmegacotransmgr.h"

namespace {

// Initial size of the stream the authentication header is encoded into; whether the result fits is
// checked separately against the reserve.
constexpr uint32_t kAuthHeaderRoom = 109;
// Capacity of the stream of an error-only message, the reserve included.
constexpr uint32_t kErrorMessageSize = 2048;

// Outgoing messages follow the stream form of the last message received: a
// Stream wrapper that the parser read, however the peer spaced it.
void onStreamWrapper(void*)
{
    // The flag is cleared at the start of each receive, so it reflects only the message being
    // parsed now.
    znMegacoEncoderSetStreamWrap(1);
}

// Positional initialisation, so the order must match the fields of ZnMegacoParserCallbacks.
const ZnMegacoParserCallbacks kCallbacks = {
    znMegacoStackOnParseError, znMegacoStackOnMid,         znMegacoStackOnTransaction,  znMegacoStackOnReply,
    znMegacoStackOnPending,    znMegacoStackOnResponseAck, znMegacoStackOnErrorMessage, onStreamWrapper,
};

void logText(uint32_t event, const char* text)
{
    ZnLog* log = znLogDefault();
    if (log == nullptr) {
        return;
    }
    // Only sent or received text containing "auth/" (in any case) is masked, and on a copy, so the
    // buffer that goes out keeps its real header.
    if ((event == ZN_LOG_SEND || event == ZN_LOG_RECEIVE) && strcasestr(text, "auth/") != nullptr) {
        std::string masked(text);
        znMegacoLogMaskSecrets(masked.data());
        znLogPrint(log, event, masked.c_str());
        return;
    }
    znLogPrint(log, event, text);
}

// The prefix of a UDP message: this side's address as the socket has it.
void udpPrefix(uint8_t* prefix, const ZnSocket* socket, ZnSocketAddr* peer, uint32_t sending)
{
    ZnSocketAddr local;
    // With the local address unknown, a wildcard address with port 0 stands in, so a prefix is
    // still built.
    if (znSocketGetLocalAddress(socket, &local) == nullptr) {
        znSocketAddrConstructAny(&local, 0);
    }
    // Sending is local to peer with the peer's port, and receiving is peer to local with the local
    // port, so both ends build the same bytes for one message.
    if (sending) {
        znMegacoAuthPrefixBuild(prefix, znSocketAddrGetIpv4Addr(&local), znSocketAddrGetIpv4Addr(peer),
                                znSocketAddrGetInetPort(peer));
    } else {
        znMegacoAuthPrefixBuild(prefix, znSocketAddrGetIpv4Addr(peer), znSocketAddrGetIpv4Addr(&local),
                                znSocketAddrGetInetPort(&local));
    }
}

// Puts the authentication header in front of the text; false when it does
// not fit the reserve or no memory was there for it.
bool authenticate(ZnMegacoStack* stack, char** text, uint32_t* length, const char* key, ZnSocket* socket,
                  const ZnSocketAddr* remote, uint32_t transportKind)
{
    // The prefix goes into the 10 bytes just before the text, inside the reserve, so the digest
    // covers prefix and text as one block without a copy.
    auto* prefix = reinterpret_cast<uint8_t*>(*text) - ZN_MEGACO_AUTH_PREFIX_SIZE;
    if (transportKind == ZN_TRANSPORT_TCP) {
        // The return is ignored: when the addresses are not known, the prefix is zeroed and the
        // digest is still taken.
        znMegacoAuthPrefixBuildFromSocket(prefix, socket, 1);
    } else {
        ZnSocketAddr peer;
        znSocketAddrConstructCopy(&peer, remote);
        udpPrefix(prefix, socket, &peer, 1);
    }
    const uint32_t digestLength = stack->digestLength;
    // One extra byte for the digest; the hex buffer needs two characters per byte plus a NUL.
    auto* digest = static_cast<uint8_t*>(znAllocAllocate(stack->defaultAlloc, digestLength + 1));
    auto* hex = static_cast<char*>(znAllocAllocate(stack->textAlloc, 2 * digestLength + 1));
    bool done = false;
    if (digest != nullptr && hex != nullptr) {
        // The digest covers the prefix and length bytes of text, which excludes the NUL.
        stack->digestCallback(prefix, *length + ZN_MEGACO_AUTH_PREFIX_SIZE, key,
                              static_cast<uint32_t>(std::strlen(key)), digest);
        znMegacoHexEncode(hex, digest, digestLength);
        ZnMegacoAuthHeader header;
        znMegacoAuthHeaderConstructA(&header, 0, 0, hex, stack->textAlloc);
        ZnTextStream stream;
        znTextStreamConstruct(&stream, kAuthHeaderRoom, stack->textAlloc);
        znMegacoAuthHeaderEncode(&header, &stream, stack->compactEncoding);
        const uint32_t n = znTextStreamTell(&stream);
        // The header must encode without a stream error and still leave room for the TPKT header
        // inside the reserve. A header of n bytes moves the text back by n, over the prefix bytes
        // it covers, which are no longer needed.
        if (znTextStreamGetState(&stream) == 0 && n + ZN_TPKT_HEADER_SIZE <= ZN_MEGACO_MESSAGE_RESERVE) {
            *text -= n;
            *length += n;
            std::memcpy(*text, znTextStreamGetBuffer(&stream), n);
            done = true;
        }
        znTextStreamDestruct(&stream);
        znMegacoAuthHeaderDestruct(&header);
    }
    // Both buffers are freed whatever the outcome; a failed allocation leaves done false, so the
    // message is not sent.
    if (digest != nullptr) {
        znAllocDeallocate(stack->defaultAlloc, digestLength + 1, digest);
    }
    if (hex != nullptr) {
        znAllocDeallocate(stack->textAlloc, 2 * digestLength + 1, hex);
    }
    return done;
}

ZnMegacoRecvContext* contextOf(void* context)
{
    return static_cast<ZnMegacoRecvContext*>(context);
}

// The remote entity of a message, when it may take part.
ZnMegacoEntity* liveRemote(void* context)
{
    ZnMegacoEntity* remote = contextOf(context)->remoteEntity;
    // An entity marked deleting counts as absent, so the callbacks drop what the message carries
    // for it.
    return remote != nullptr && !remote->deleting ? remote : nullptr;
}

} // namespace

void znMegacoHexEncode(char* out, const uint8_t* bytes, uint32_t count)
{
    // Each byte becomes two uppercase digits, high nibble first; 0x3A gives "3A". out needs
    // 2*count+1 bytes.
    static const char digits[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < count; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    out[2 * count] = '\0';
}

void znMegacoAuthPrefixBuild(uint8_t* prefix, const uint32_t* sourceIpv4, const uint32_t* destinationIpv4,
                             uint16_t destinationPort)
{
    // Ten bytes: the source and destination IPv4 words copied as stored, then the port high byte
    // first; port 5000 gives 0x13 0x88.
    std::memcpy(prefix, sourceIpv4, 4);
    std::memcpy(prefix + 4, destinationIpv4, 4);
    prefix[8] = static_cast<uint8_t>(destinationPort >> 8);
    prefix[9] = static_cast<uint8_t>(destinationPort & 255);
}

int znMegacoAuthPrefixBuildFromSocket(uint8_t* prefix, const ZnSocket* socket, uint32_t sending)
{
    ZnSocketAddr local;
    ZnSocketAddr peer;
    if (znSocketGetLocalAddress(socket, &local) == nullptr || !znSocketGetRemoteAddress(socket, &peer)) {
        // A zeroed prefix on failure, so callers that ignore the 0 still hash defined bytes.
        std::memset(prefix, 0, ZN_MEGACO_AUTH_PREFIX_SIZE);
        return 0;
    }
    if (sending) {
        znMegacoAuthPrefixBuild(prefix, znSocketAddrGetIpv4Addr(&local), znSocketAddrGetIpv4Addr(&peer),
                                znSocketAddrGetInetPort(&peer));
    } else {
        znMegacoAuthPrefixBuild(prefix, znSocketAddrGetIpv4Addr(&peer), znSocketAddrGetIpv4Addr(&local),
                                znSocketAddrGetInetPort(&local));
    }
    return 1;
}

int znMegacoStackSendMessage(ZnMegacoStack* stack, ZnTextStream* message, ZnSocket* socket,
                             const ZnSocketAddr* remote, uint32_t transportKind)
{
    // The stream's position counts the reserve, the text and the trailing NUL, hence the -1; 158
    // written gives a length of 49. Less than reserve+1 means not even a NUL, and nothing is sent.
    char* text = znTextStreamGetBuffer(message) + ZN_MEGACO_MESSAGE_RESERVE;
    const uint32_t written = znTextStreamTell(message);
    if (written < ZN_MEGACO_MESSAGE_RESERVE + 1) {
        return 0;
    }
    uint32_t length = written - ZN_MEGACO_MESSAGE_RESERVE - 1;
    if (stack->preSendHook != nullptr) {
        if (!stack->preSendHook(stack, text, length, stack->preSendHookData)) {
            return 0;
        }
        // The hook may rewrite the text in place, so the length is taken again; a false return
        // drops the message.
        length = static_cast<uint32_t>(std::strlen(text));
    }
    // Logged before the authentication header is added.
    logText(ZN_LOG_SEND, text);
    if (stack->digestCallback != nullptr && stack->keyCallback != nullptr) {
        const char* key = stack->keyCallback(remote, transportKind, stack->keyUserData);
        // With no key for this peer the message goes unauthenticated; with a key, failing to build
        // the header drops the message.
        if (key != nullptr && !authenticate(stack, &text, &length, key, socket, remote, transportKind)) {
            return 0;
        }
    }
    // TCP frames the text with a TPKT header taken from the reserve, and UDP sends it as one
    // datagram; any other kind sends nothing.
    if (transportKind == ZN_TRANSPORT_TCP) {
        text -= ZN_TPKT_HEADER_SIZE;
        znTpktWriteHeader(text, length);
        return znSocketSend(socket, text, length + ZN_TPKT_HEADER_SIZE);
    }
    if (transportKind == ZN_TRANSPORT_UDP) {
        return znSocketSendTo(socket, text, length, remote);
    }
    return 0;
}

int znMegacoStackSendErrorMessage(ZnMegacoEntity* entity, const ZnMegacoErrorDescriptor* error, ZnSocket* socket,
                                  const ZnSocketAddr* remote)
{
    ZnMegacoStack* stack = entity->stack;
    ZnTextStream stream;
    znTextStreamConstruct(&stream, kErrorMessageSize, stack->textAlloc);
    // Past the reserve first, as znMegacoStackSendMessage expects, and NUL-terminated below, since
    // that NUL is excluded from the length.
    znTextStreamSeek(&stream, ZN_MEGACO_MESSAGE_RESERVE);
    znMegacoEntityEncodeHeader(entity, &stream);
    znMegacoMessageErrorEncode(error, &stream, stack->compactEncoding);
    znTextStreamWriteNul(&stream);
    // A stream error, such as overflowing its size, skips the send and returns 0.
    const int sent = znTextStreamGetState(&stream) == 0 &&
                     znMegacoStackSendMessage(stack, &stream, socket, remote, entity->transportKind);
    znTextStreamDestruct(&stream);
    return sent;
}

int znMegacoStackCheckAuthentication(ZnMegacoStack* stack, const ZnMegacoAuthHeader* header, const char* text,
                                     ZnSocket* socket, ZnSocketAddr* sender, uint32_t transportKind)
{
    // Without both callbacks, or without a key for this sender, every message is accepted, headed
    // or not. With a key, the header must be present and exactly 2*digestLength characters.
    if (stack->digestCallback == nullptr || stack->keyCallback == nullptr) {
        return 1;
    }
    const char* key = stack->keyCallback(sender, transportKind, stack->keyUserData);
    if (key == nullptr) {
        return 1;
    }
    const uint32_t digestLength = stack->digestLength;
    if (header == nullptr || znMegacoAuthHeaderGetDataLength(header) != 2 * digestLength) {
        return 0;
    }
    const auto textLength = static_cast<uint32_t>(std::strlen(text));
    // One block holds the prefix, a copy of the text, the digest and its hex in that order. With a
    // 16-byte digest and 100 bytes of text that is 10+100+16+32+1 = 159 bytes.
    const uint32_t scratchSize = ZN_MEGACO_AUTH_PREFIX_SIZE + textLength + digestLength + 2 * digestLength + 1;
    auto* scratch = static_cast<uint8_t*>(znAllocAllocate(stack->defaultAlloc, scratchSize));
    if (scratch == nullptr) {
        return 0;
    }
    if (transportKind == ZN_TRANSPORT_TCP) {
        // The receiving direction, so the prefix matches the one the sender hashed.
        znMegacoAuthPrefixBuildFromSocket(scratch, socket, 0);
    } else {
        udpPrefix(scratch, socket, sender, 0);
    }
    std::memcpy(scratch + ZN_MEGACO_AUTH_PREFIX_SIZE, text, textLength);
    uint8_t* digest = scratch + ZN_MEGACO_AUTH_PREFIX_SIZE + textLength;
    auto* hex = reinterpret_cast<char*>(digest + digestLength);
    stack->digestCallback(scratch, ZN_MEGACO_AUTH_PREFIX_SIZE + textLength, key,
                          static_cast<uint32_t>(std::strlen(key)), digest);
    znMegacoHexEncode(hex, digest, digestLength);
    // Case-insensitive, so lowercase hex from a peer also matches.
    const int accepted = znStrcasecmp(hex, znMegacoAuthHeaderGetData(header)) == 0 ? 1 : 0;
    znAllocDeallocate(stack->defaultAlloc, scratchSize, scratch);
    return accepted;
}

namespace {

bool admitted(ZnMegacoEntity* local, const ZnSocketAddr* sender, uint32_t transportKind)
{
    ZnMegacoAdmitSenderFn admit;
    void* data;
    {
        // Callback and data are read as a pair under the mutex, and the call runs outside it; no
        // callback admits every sender.
        ZnMutexLock lock(&local->mutex);
        admit = local->admitSenderCallback;
        data = local->admitSenderUserData;
    }
    return admit == nullptr || admit(sender, transportKind, data) != 0;
}

} // namespace

int znMegacoStackRecvMessage(char* text, uint32_t length, ZnSocket* socket, ZnSocketAddr* sender,
                             uint32_t transportKind, void* userData)
{
    auto* local = static_cast<ZnMegacoEntity*>(userData);
    // Cleared before any early return, so a stream wrapper seen in an earlier message does not
    // carry over.
    znMegacoEncoderSetStreamWrap(0);
    if (local == nullptr || local->deleting) {
        return 0;
    }
    ZnMegacoStack* stack = local->stack;
    if (!admitted(local, sender, transportKind)) {
        return 0;
    }
    const char* body = text;
    ZnMegacoAuthHeader storage;
    // Moves body past the header when there is one; header is null when there is none.
    ZnMegacoAuthHeader* header = znMegacoAuthHeaderParse(&storage, &body, stack->parseAlloc);
    const int accepted = znMegacoStackCheckAuthentication(stack, header, body, socket, sender, transportKind);
    if (header != nullptr) {
        znMegacoAuthHeaderDestruct(header);
    }
    if (!accepted) {
        // A rejected message is counted and dropped with no reply.
        ++stack->authenticationFailures;
        return 0;
    }
    // The same position as body, but writable; length loses the header bytes just consumed.
    char* message = text + (body - text);
    length -= static_cast<uint32_t>(body - text);
    logText(ZN_LOG_RECEIVE, message);
    if (stack->rawMessageHook != nullptr && !stack->rawMessageHook(stack, message, length, stack->rawMessageHookData)) {
        return 0;
    }
    // A non-zero encoding is not parsed: the message is logged and dropped.
    if (local->encoding != 0) {
        logText(ZN_LOG_ERROR, "binary parser not implemented");
        return 0;
    }
    // Starts with no remote entity, no hold and no refusal; the mId callback fills these in.
    ZnMegacoRecvContext context{local, socket, sender, transportKind, nullptr, 0, 0};
    znMegacoTextParse(message, &kCallbacks, &context, stack->parseAlloc);
    // Only the hold taken in znMegacoStackOnMid is released. The return is 1 even when the parse
    // reported errors.
    if (context.remoteEntity != nullptr && context.remoteHeld) {
        // Another worker may have retired the entity meanwhile: it lived on
        // for this message and may go now.
        znMegacoEntityRelease(context.remoteEntity);
    }
    return 1;
}

void znMegacoStackOnParseError(ZnMegacoParseError* error, const char* text, void* context)
{
    ZnMegacoRecvContext* c = contextOf(context);
    // After a capacity refusal, a parse error sends nothing back.
    if (c->refused) {
        return;
    }
    ZnMegacoStack* stack = c->localEntity->stack;
    ++stack->parseErrors;
    logText(ZN_LOG_ERROR, error->message != nullptr ? error->message : "parse error");
    if (stack->parseErrorHook != nullptr) {
        stack->parseErrorHook(text, error, c->sender);
    }
    char reason[80];
    std::snprintf(reason, sizeof reason, "Syntax Error: Line %u, Column %u", error->line, error->column);
    ZnMegacoErrorDescriptor descriptor;
    znMegacoErrorDescriptorConstructWithCode(&descriptor, 401, reason);
    znMegacoStackSendErrorMessage(c->localEntity, &descriptor, c->socket, c->sender);
    znMegacoErrorDescriptorDestruct(&descriptor);
}

int znMegacoStackOnMid(ZnMegacoEntityAddress* mId, uint32_t, void* context)
{
    ZnMegacoRecvContext* c = contextOf(context);
    uint32_t held = 0;
    ZnMegacoEntity* remote = znMegacoEntityHoldRemoteFor(c->localEntity, mId, c->sender, c->transportKind, &held);
    if (remote == nullptr) {
        // No room for another peer: a capacity refusal, which the sender
        // learns nothing from (as from the admission check).
        ZnMegacoStack* stack = c->localEntity->stack;
        c->refused = 1;
        ++stack->remoteLimitDrops;
        znMegacoSenderNotesWarn(&stack->remoteLimitSenders, c->sender,
                                "no room for another controller entity");
        return 0;
    }
    // On TCP, replies to this entity then go back on the connection this message came in on.
    if (c->transportKind == ZN_TRANSPORT_TCP && !remote->deleting) {
        ZnMutexLock remoteLock(&remote->mutex);
        remote->socket = c->socket;
    }
    // A second mId in the same message lets go of the earlier entity, so the context keeps at most
    // one hold.
    if (c->remoteEntity != nullptr && c->remoteHeld) {
        znMegacoEntityRelease(c->remoteEntity);
    }
    c->remoteEntity = remote;
    c->remoteHeld = held;
    return 1;
}

void znMegacoStackOnTransaction(ZnMegacoTransaction* transaction, void* context)
{
    // Dropped when the message named no live remote entity.
    if (ZnMegacoEntity* remote = liveRemote(context); remote != nullptr) {
        znMegacoTransMgrRecvRequest(remote, transaction);
    }
}

void znMegacoStackOnReply(ZnMegacoTransactionReply* reply, void* context)
{
    if (ZnMegacoEntity* remote = liveRemote(context); remote != nullptr) {
        znMegacoTransMgrRecvReply(remote, reply);
    }
}

void znMegacoStackOnPending(uint32_t transactionId, void* context)
{
    if (ZnMegacoEntity* remote = liveRemote(context); remote != nullptr) {
        znMegacoTransMgrRecvPending(remote, transactionId);
    }
}

void znMegacoStackOnResponseAck(uint32_t first, uint32_t last, void* context)
{
    ZnMegacoEntity* remote = liveRemote(context);
    // A reversed range acknowledges nothing.
    if (remote == nullptr || last < first) {
        return;
    }
    std::vector<uint32_t> ids;
    bool walked = false;
    {
        ZnMutexLock lock(&remote->mutex);
        auto* table = &remote->tcbTable;
        // Worked out in 64 bits so the difference cannot wrap. A range at least as wide as the
        // table, such as 1 to 4294967295, walks the table for keys in range instead of making
        // billions of calls.
        if (uint64_t{last} - first >= table->count) {
            // A range wider than the table (a peer may send 1-4294967295):
            // only the ids of its blocks can be acted on.
            walked = true;
            for (auto it = _ZnHashZnMegacoTransactionIdZnMegacoTcbPtrBegin(table); it.node != nullptr;
                 it = _ZnHashZnMegacoTransactionIdZnMegacoTcbPtrNext(it)) {
                if (it.node->key >= first && it.node->key <= last) {
                    ids.push_back(it.node->key);
                }
            }
        }
    }
    if (walked) {
        // Sorted and made unique, then acknowledged after the mutex is let go.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (uint32_t id : ids) {
            znMegacoTransMgrRecvRespAck(remote, id);
        }
        return;
    }
    // A 64-bit counter, so a range ending at 4294967295 ends instead of wrapping.
    for (uint64_t id = first; id <= last; ++id) {
        znMegacoTransMgrRecvRespAck(remote, static_cast<uint32_t>(id));
    }
}

void znMegacoStackOnErrorMessage(ZnMegacoErrorDescriptor* error, void* context)
{
    ZnMegacoRecvContext* c = contextOf(context);
    ZnMegacoEntity* local = c->localEntity;
    ZnMegacoRecvErrorMsgFn callback;
    void* data;
    {
        // Read as a pair under the mutex and called outside it; the remote entity passed may be
        // null when no mId was bound.
        ZnMutexLock lock(&local->mutex);
        callback = local->errorMsgCallback;
        data = local->errorMsgUserData;
    }
    if (callback != nullptr) {
        callback(c->remoteEntity, error, data);
    }
}
