/*
 * Builds, copies and destroys the parse error record, and reads and writes its three fields. The
 * message string is allocated from the given allocator, or from znDefaultAlloc through the plain
 * constructor. Line and column are plain numbers that are set separately.
 */
#include "megaco/common/parser/znmegacoparseerror.h"

#include "megaco/common/parser/znmegacomodelalloc.h"

ZnMegacoParseError* znMegacoParseErrorConstruct(ZnMegacoParseError* e)
{
    return znMegacoParseErrorConstructA(e, &znDefaultAlloc);
}

ZnMegacoParseError* znMegacoParseErrorConstructA(ZnMegacoParseError* e, ZnAlloc* alloc)
{
    // Starts with an empty message and with line and column at 0, the unset state.
    znMegacoModelStringConstruct(&e->message, "", alloc, "znMegacoParseErrorConstructA");
    e->line = 0;
    e->column = 0;
    return e;
}

ZnMegacoParseError* znMegacoParseErrorConstructCopy(ZnMegacoParseError* e, const ZnMegacoParseError* src,
                                                    ZnAlloc* alloc)
{
    znMegacoModelStringConstructCopy(&e->message, &src->message, alloc, "znMegacoParseErrorConstructCopy");
    e->line = src->line;
    e->column = src->column;
    return e;
}

void znMegacoParseErrorDestruct(ZnMegacoParseError* e)
{
    // Only the message owns memory, so line and column need no release.
    znStringDestruct(&e->message);
}

ZnMegacoParseError* znMegacoParseErrorCopy(ZnMegacoParseError* e, const ZnMegacoParseError* src)
{
    // Unlike the copy constructor, this assigns over a message that already exists, so e must have
    // been constructed first.
    znMegacoModelStringCopy(&e->message, &src->message, "znMegacoParseErrorCopy");
    e->line = src->line;
    e->column = src->column;
    return e;
}

void znMegacoParseErrorSetMessage(ZnMegacoParseError* e, const char* text)
{
    znMegacoModelStringAssign(&e->message, text, "znMegacoParseErrorSetMessage");
}

void znMegacoParseErrorSetLine(ZnMegacoParseError* e, uint32_t line)
{
    e->line = line;
}

void znMegacoParseErrorSetColumn(ZnMegacoParseError* e, uint32_t column)
{
    e->column = column;
}

const char* znMegacoParseErrorGetMessage(const ZnMegacoParseError* e)
{
    return e->message;
}

uint32_t znMegacoParseErrorGetLine(const ZnMegacoParseError* e)
{
    return e->line;
}

uint32_t znMegacoParseErrorGetColumn(const ZnMegacoParseError* e)
{
    return e->column;
}
