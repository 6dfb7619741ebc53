#ifndef ZN_MEGACO_CLIENT_TERMMGR_ZNMDMMEDIASTREAMOPS_H
#define ZN_MEGACO_CLIENT_TERMMGR_ZNMDMMEDIASTREAMOPS_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "mdm/znmdmmediastream.h"
#include "megaco/common/parser/znmegacomedia.h"
#include "megaco/common/parser/znmegacoreply.h"

// The stack's side of a termination's media streams: create, modify and
// release through the term class's media callbacks, and the stream part of
// the command reply built from what the callback answered. They live with
// the termination code because the reply follows its error and parameter
// rules.

struct ZnMdmTerm;

// Stream operations of a termination, through its class's media callbacks.
// Each returns 1, or 0 with the reply's error set (the callback's own code and
// text win over the defaults 500 "Error creating Stream", "Error modifying
// Stream", "Error releasing stream"). term is the termination's MDM view.
int znMdmMediaStreamCreate(ZnMdmTerm* term, ZnMdmMediaStream* stream, const ZnMegacoStreamDescriptor* requested,
                           ZnMegacoCommandReply* reply);
// Merges requested into the stored descriptor first (a mode it does not give
// becomes 0); a request the class refuses leaves the stored descriptor as it
// was.
int znMdmMediaStreamModify(ZnMdmTerm* term, ZnMdmMediaStream* stream, const ZnMegacoStreamDescriptor* requested,
                           ZnMegacoCommandReply* reply);
// The destroy callback's non-zero result, or 0 with the reply's error set.
int znMdmMediaStreamRelease(ZnMdmMediaStream* stream, ZnMdmTerm* term, ZnMegacoCommandReply* reply);

// Appends the stream's reply to replyMedia as the callback asked through
// info's reply flags; with the fax call type signalled and no Local list, the
// Local answer is the gateway's fax offer.
void buildRsp(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info,
              const ZnMegacoStreamDescriptor* requested, ZnMegacoMediaDescriptor* replyMedia, ZnAlloc* alloc);

// Where the fax offer's media address and RTP port come from: the gateway's
// RTP link of the termination, registered by the gateway at start-up so the
// stack needs none of its code. Returns 1 with *address (valid until the next
// call) and *port set, or 0 when the termination has no link.
typedef int (*ZnMdmFaxOfferLookup)(ZnMdmTerm* term, const char** address, uint16_t* port);
void znMdmMediaStreamRegisterFaxOfferLookup(ZnMdmFaxOfferLookup lookup);

#endif
