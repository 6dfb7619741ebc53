/*
 * Turns a code and text, or an MDM error record, into the error descriptor of a command reply, and
 * tests whether a reply still carries no error. An error whose undo also failed is rewritten as
 * not put back. An error with no reply goes out in a Notify. ZnMegacoTermScratchReply owns a
 * termination id and a reply built on that id.
 */
#include "termmgr/znmegacotermerr.h"

#include <cstdio>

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
    // Example: a record with code 0 and text "busy" gives defaultCode with "busy". text is read at
    // [0], so the record must always hand back a non-null string.
    znMegacoTermSetReplyError(reply, code != 0 ? static_cast<int32_t>(code) : defaultCode,
                              text[0] != '\0' ? text : defaultText, alloc);
    // Always 0, whatever was set, so a caller can return it as its failure result.
    return 0;
}

int znMegacoTermReplyIsOk(const ZnMegacoCommandReply* reply)
{
    // A null reply counts as OK, so work run without a reply is never stopped by this check.
    return reply == nullptr || !znMegacoErrorDescriptorIsSet(znMegacoCommandReplyGetError(reply)) ? 1 : 0;
}

void znMegacoTermErrorNotPutBack(ZnMegacoErrorDescriptor* error, ZnAlloc* alloc)
{
    const int32_t code = znMegacoErrorDescriptorGetCode(error);
    // An error already marked not put back is left alone, so a second failed undo does not wrap
    // the first cause again.
    if (code == static_cast<int32_t>(ZN_MDM_ERR_NOT_PUT_BACK)) {
        return;
    }
    // snprintf cuts a long cause so that the text fits in 191 characters plus the terminator.
    char text[192];
    if (znMegacoErrorDescriptorIsSet(error)) {
        std::snprintf(text, sizeof text, "%s (refused: %d %s)", ZN_MDM_TEXT_NOT_PUT_BACK, static_cast<int>(code),
                      znMegacoErrorDescriptorGetText(error));
    } else {
        std::snprintf(text, sizeof text, "%s", ZN_MDM_TEXT_NOT_PUT_BACK);
    }
    ZnMegacoErrorDescriptor marked;
    znMegacoErrorDescriptorConstructWithCodeA(&marked, static_cast<int32_t>(ZN_MDM_ERR_NOT_PUT_BACK), text, alloc);
    // The marked descriptor is copied over error, so the reply's own descriptor now carries the
    // new code and text.
    znMegacoErrorDescriptorCopy(error, &marked);
    znMegacoErrorDescriptorDestruct(&marked);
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
    // The Notify names the termination and sends its observedEvents through its context.
    znMegacoContextSendNotify(term->context, term->name, &term->observedEvents, &descriptor);
    znMegacoErrorDescriptorDestruct(&descriptor);
}

ZnMegacoTermScratchReply::ZnMegacoTermScratchReply(ZnMegacoTerm* term, ZnMegacoCommandType type, ZnAlloc* alloc)
{
    // id_ is built first because reply_ is constructed on it, and the destructor tears them down
    // in the reverse order.
    znMegacoTerminationIdConstructA(&id_, znMegacoTermGetIdText(&term->mdmTerm), alloc);
    znMegacoCommandReplyConstructA(&reply_, type, &id_, alloc);
}

ZnMegacoTermScratchReply::~ZnMegacoTermScratchReply()
{
    znMegacoCommandReplyDestruct(&reply_);
    znMegacoTerminationIdDestruct(&id_);
}
