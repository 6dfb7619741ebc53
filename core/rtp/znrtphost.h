#ifndef ZN_CORE_RTP_ZNRTPHOST_H
#define ZN_CORE_RTP_ZNRTPHOST_H

#include "core/kernel/znhost.h"

// The RTP module's local host, for the packet code beside the session code.
const ZnHost* znRtpHost();

#endif
