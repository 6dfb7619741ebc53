/*
 * Keeps a fixed-size error record: a code, where 0 means none, and text cut to
 * ZN_MDM_ERROR_TEXT_MAX characters. SetDefault fills only the empty parts, so a callback's own
 * code or text wins over the stack's.
 */
#include "mdm/znmdmerror.h"

#include <cstring>

ZnMdmError* znMdmErrorConstruct(ZnMdmError* error)
{
    error->text[0] = '\0';
    error->code = 0;
    return error;
}

void znMdmErrorSet(ZnMdmError* error, uint32_t code, const char* text)
{
    error->code = code;
    const size_t n = text == nullptr ? 0 : strnlen(text, ZN_MDM_ERROR_TEXT_MAX);
    if (n > 0) {
        std::memcpy(error->text, text, n);
    }
    // n is at most 80, and text holds 81 chars, so the terminator always fits.
    error->text[n] = '\0';
}

const char* znMdmErrorGetText(const ZnMdmError* error)
{
    return error->text;
}

uint32_t znMdmErrorGetCode(const ZnMdmError* error)
{
    return error->code;
}

void znMdmErrorSetDefault(ZnMdmError* error, uint32_t code, const char* text)
{
    if (error->code == 0) {
        error->code = code;
    }
    if (error->text[0] == '\0') {
        // Keeps whichever code is now set; for example, code 599 with empty text gets the default
        // text but stays 599.
        const uint32_t keep = error->code;
        znMdmErrorSet(error, keep, text);
    }
}
