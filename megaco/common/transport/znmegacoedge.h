#ifndef ZN_MEGACO_COMMON_TRANSPORT_ZNMEGACOEDGE_H
#define ZN_MEGACO_COMMON_TRANSPORT_ZNMEGACOEDGE_H

#include <cstdint>

#include "core/kernel/znsocket.h"
#include "core/kernel/znsocketaddr.h"
#include "core/util/zntextstream.h"
#include "megaco/common/parser/znmegacoauth.h"
#include "megaco/common/parser/znmegacodescriptors.h"
#include "megaco/common/parser/znmegacoparseerror.h"
#include "megaco/common/parser/znmegacoparser.h"
#include "megaco/common/transport/znmegacostack.h"

// Where encoded messages leave for a socket and received ones enter the
// stack. Every outgoing message is built after a reserve at the start of its
// buffer, so the authentication header and the TPKT header can be written in
// front of the text without copying it.

struct ZnMegacoEntity;

constexpr uint32_t ZN_MEGACO_MESSAGE_RESERVE = 108;
constexpr uint32_t ZN_MEGACO_AUTH_PREFIX_SIZE = 10;

// What every parser callback of one received message gets.
struct ZnMegacoRecvContext {
    ZnMegacoEntity* localEntity;
    ZnSocket* socket;
    ZnSocketAddr* sender;
    uint32_t transportKind;
    ZnMegacoEntity* remoteEntity;
    // Whether this message holds remoteEntity (stack-made entities only):
    // one it does not hold belongs to its owner, who may rebuild it as soon
    // as the message's callbacks have run, so it is not touched after them.
    uint32_t remoteHeld;
    // The message was refused for want of room for its sender's entity: it
    // is dropped, and no error goes back as if it were malformed.
    uint32_t refused;
};

// Sends the text after the reserve (NUL-terminated); non-zero when sent.
int znMegacoStackSendMessage(ZnMegacoStack* stack, ZnTextStream* message, ZnSocket* socket,
                             const ZnSocketAddr* remote, uint32_t transportKind);
// A message that holds only an error, from the entity to the address.
int znMegacoStackSendErrorMessage(ZnMegacoEntity* entity, const ZnMegacoErrorDescriptor* error, ZnSocket* socket,
                                  const ZnSocketAddr* remote);
// The transport's receive callback; userData is the local entity.
int znMegacoStackRecvMessage(char* text, uint32_t length, ZnSocket* socket, ZnSocketAddr* sender,
                             uint32_t transportKind, void* userData);
// 1 accepted, 0 rejected.
int znMegacoStackCheckAuthentication(ZnMegacoStack* stack, const ZnMegacoAuthHeader* header, const char* text,
                                     ZnSocket* socket, ZnSocketAddr* sender, uint32_t transportKind);

void znMegacoHexEncode(char* out, const uint8_t* bytes, uint32_t count);
void znMegacoAuthPrefixBuild(uint8_t* prefix, const uint32_t* sourceIpv4, const uint32_t* destinationIpv4,
                             uint16_t destinationPort);
// From a connected socket: sending, local to peer with the peer's port;
// receiving, peer to local with the local port. 0 when the addresses are not
// known.
int znMegacoAuthPrefixBuildFromSocket(uint8_t* prefix, const ZnSocket* socket, uint32_t sending);

void znMegacoStackOnParseError(ZnMegacoParseError* error, const char* text, void* context);
int znMegacoStackOnMid(ZnMegacoEntityAddress* mId, uint32_t version, void* context);
void znMegacoStackOnTransaction(ZnMegacoTransaction* transaction, void* context);
void znMegacoStackOnReply(ZnMegacoTransactionReply* reply, void* context);
void znMegacoStackOnPending(uint32_t transactionId, void* context);
void znMegacoStackOnResponseAck(uint32_t first, uint32_t last, void* context);
void znMegacoStackOnErrorMessage(ZnMegacoErrorDescriptor* error, void* context);

#endif
