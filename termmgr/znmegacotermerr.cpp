#include "termmgr/znmegacotermerr.h"

#include "termmgr/znmegacoevent.h"
#include "termmgr/znmegacoterm.h"

void znMegacoTermSetReplyError(ZnMegacoCommandReply* reply, int32_t code, const char* text, ZnAlloc* alloc)
{
    ZnMegacoErrorDescriptor error;
    znMegacoErrorDescriptorConstructWithCodeA(&error, code, text, alloc);
    znMegacoCommandReplySetError(reply, &error);
    znMegacoErrorDescriptorDestruct(&error);
}

int znMegacoTermSetReplyMdmError(ZnMegacoCommandReply* reply, const ZnMdmError* error, int32_t defaultCode,
                                 const char* defaultText, ZnAlloc* alloc)
{
    const uint32_t code = znMdmErrorGetCode(error);
    const char* text = znMdmErrorGetText(error);
    znMegacoTermSetReplyError(reply, code != 0 ? static_cast<int32_t>(code) : defaultCode,
                              text[0] != '\0' ? text : defaultText, alloc);
    return 0;
}

int znMegacoTermReplyIsOk(const ZnMegacoCommandReply* reply)
{
    return reply == nullptr || !znMegacoErrorDescriptorIsSet(znMegacoCommandReplyGetError(reply)) ? 1 : 0;
}

void znMegacoTermReportMdmError(ZnMegacoTerm* term, ZnMdmError* error, uint32_t code, const char* text,
                                ZnMegacoCommandReply* reply)
{
    znMdmErrorSetDefault(error, code, text);
    if (reply != nullptr) {
        znMegacoTermSetReplyError(reply, static_cast<int32_t>(znMdmErrorGetCode(error)), znMdmErrorGetText(error),
                                  term->allocator);
        return;
    }
    ZnMegacoErrorDescriptor descriptor;
    znMegacoErrorDescriptorConstructWithCodeA(&descriptor, static_cast<int32_t>(znMdmErrorGetCode(error)),
                                              znMdmErrorGetText(error), term->allocator);
    znMegacoContextSendNotify(term->context, term->name, &term->observedEvents, &descriptor);
    znMegacoErrorDescriptorDestruct(&descriptor);
}

ZnMegacoTermScratchReply::ZnMegacoTermScratchReply(ZnMegacoTerm* term, ZnMegacoCommandType type, ZnAlloc* alloc)
{
    znMegacoTerminationIdConstructA(&id_, znMegacoTermGetIdText(&term->mdmTerm), alloc);
    znMegacoCommandReplyConstructA(&reply_, type, &id_, alloc);
}

ZnMegacoTermScratchReply::~ZnMegacoTermScratchReply()
{
    znMegacoCommandReplyDestruct(&reply_);
    znMegacoTerminationIdDestruct(&id_);
}
