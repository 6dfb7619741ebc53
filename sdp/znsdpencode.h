#ifndef ZN_SDP_ZNSDPENCODE_H
#define ZN_SDP_ZNSDPENCODE_H

#include <cstdint>

#include "core/util/zntextstream.h"
#include "sdp/znsdpmsg.h"

// Writes the message and its media descriptions as SDP text, every line ended
// by CR LF, followed by a NUL that the stream's length does not count. 1 when
// the stream's state is 0 afterwards. A text field holding CR or LF fails the
// stream: written out it would add lines of its own.
int znSdpMsgEncode(const ZnSdpMsg* msg, ZnTextStream* ts);

// The same into a caller's buffer; the stream's state (0 or -1) goes to state.
// Returns the position just past the text.
char* znSdpMsgEncodeToBuffer(const ZnSdpMsg* msg, char* buffer, uint32_t size, int32_t* state);

#endif
