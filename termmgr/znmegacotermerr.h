#ifndef ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOTERMERR_H
#define ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOTERMERR_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "mdm/znmdmerror.h"
#include "megaco/common/parser/znmegacoreply.h"

// H.248 errors on command replies. An application callback that filled the
// MDM error record decides what the controller sees; the stack's code and
// text only fill what it left empty. An error without a reply goes to the
// controller in a Notify.

struct ZnMegacoTerm;

void znMegacoTermSetReplyError(ZnMegacoCommandReply* reply, int32_t code, const char* text, ZnAlloc* alloc);
// Record's code when not 0 and text when not empty, else the defaults; 0.
int znMegacoTermSetReplyMdmError(ZnMegacoCommandReply* reply, const ZnMdmError* error, int32_t defaultCode,
                                 const char* defaultText, ZnAlloc* alloc);
// 1 when there is no reply or its error descriptor is not set.
int znMegacoTermReplyIsOk(const ZnMegacoCommandReply* reply);
// A refused step whose undo was refused too: error, which answered the
// step, becomes 529 and its text names what it said as the cause, so the
// one error descriptor of a reply tells the controller that the request
// failed, why, and that what it names is not as it was. A 529 stands, its
// cause with it.
void znMegacoTermErrorNotPutBack(ZnMegacoErrorDescriptor* error, ZnAlloc* alloc);
// Fills the record's gaps with code and text, then sets it on the reply, or
// without a reply sends it to the controller in a Notify of the termination.
void znMegacoTermReportMdmError(ZnMegacoTerm* term, ZnMdmError* error, uint32_t code, const char* text,
                                ZnMegacoCommandReply* reply);

// A reply of the termination's name for work that has no command reply, or
// whose command reply must keep its first error: what the work sets on it is
// read back from it.
class ZnMegacoTermScratchReply {
public:
    ZnMegacoTermScratchReply(ZnMegacoTerm* term, ZnMegacoCommandType type, ZnAlloc* alloc);
    ~ZnMegacoTermScratchReply();
    ZnMegacoTermScratchReply(const ZnMegacoTermScratchReply&) = delete;
    ZnMegacoTermScratchReply& operator=(const ZnMegacoTermScratchReply&) = delete;

    ZnMegacoCommandReply* get() { return &reply_; }

private:
    ZnMegacoTerminationId id_;
    ZnMegacoCommandReply reply_;
};

#endif
