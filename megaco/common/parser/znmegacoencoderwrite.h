#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOENCODERWRITE_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOENCODERWRITE_H

#include <cstdint>

#include "core/util/zntextstream.h"
#include "megaco/common/parser/znmegacoencoderformat.h"

// What every writer of the encoder shares: the form installed on the stream,
// tokens and separators of that form, failing the stream, and the pending
// separator with which optional parts are joined.

// Stream states the encoder sets itself.
inline constexpr int32_t znMegacoEncodeNoTextForm = 1;
inline constexpr int32_t znMegacoEncodeEmptyNotify = 2;

// The encoder writes a message as many short pieces (tokens, separators,
// names, numbers). Each goes straight into the stream's buffer when it fits;
// the stream's own calls only grow the buffer, or fail it, for the rest.
inline void znMegacoPutStr(ZnTextStream* ts, const char* text)
{
    char* out = ts->cursor;
    char* const end = ts->end;
    for (; out != end; ++out, ++text) {
        if (*text == '\0') {
            ts->cursor = out;
            return;
        }
        *out = *text;
    }
    ts->cursor = out;
    znTextStreamWriteStr(ts, text);
}

inline void znMegacoPutChar(ZnTextStream* ts, char c)
{
    if (ts->cursor != ts->end) {
        *ts->cursor++ = c;
        return;
    }
    znTextStreamPutChar(ts, c);
}

inline void znMegacoPutUint(ZnTextStream* ts, uint32_t value)
{
    char text[11];
    char* first = text + sizeof text - 1;
    *first = '\0';
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    znMegacoPutStr(ts, first);
}

inline const ZnMegacoEncodeOptions* znMegacoEncodeOptionsOf(const ZnTextStream* ts)
{
    return static_cast<const ZnMegacoEncodeOptions*>(ts->userData);
}

inline void znMegacoWriteToken(ZnTextStream* ts, ZnMegacoToken token)
{
    const ZnMegacoTokenForms& forms = znMegacoTokens[token];
    znMegacoPutStr(ts, znMegacoEncodeOptionsOf(ts)->compact != 0 ? forms.compact : forms.full);
}

inline const char* znMegacoSeparator(const ZnTextStream* ts, ZnMegacoSep sep)
{
    return znMegacoEncodeOptionsOf(ts)->separators[sep];
}

inline void znMegacoWriteSep(ZnTextStream* ts, ZnMegacoSep sep)
{
    znMegacoPutStr(ts, znMegacoSeparator(ts, sep));
}

// Marks the text unusable; a stream that has already failed keeps its state.
void znMegacoEncodeFail(ZnTextStream* ts, int32_t state);

// Installs a form as the stream's user word for the life of the scope and
// puts the caller's word back afterwards.
class ZnMegacoEncodeScope {
public:
    ZnMegacoEncodeScope(ZnTextStream* ts, uint32_t compact)
        : ts_(ts), saved_(znTextStreamGetUserData(ts))
    {
        const ZnMegacoEncodeOptions* form = compact != 0 ? &znMegacoCompactForm : &znMegacoLongForm;
        znTextStreamSetUserData(ts, const_cast<ZnMegacoEncodeOptions*>(form));
    }
    ~ZnMegacoEncodeScope() { znTextStreamSetUserData(ts_, saved_); }
    ZnMegacoEncodeScope(const ZnMegacoEncodeScope&) = delete;
    ZnMegacoEncodeScope& operator=(const ZnMegacoEncodeScope&) = delete;

private:
    ZnTextStream* ts_;
    void* saved_;
};

// Optional parts of a construct: before each part that is present the
// pending text is written (the opening first, the separator afterwards); the
// closing is written only when some part was.
class ZnMegacoParts {
public:
    ZnMegacoParts(ZnTextStream* ts, const char* opening, const char* separator)
        : ts_(ts), pending_(opening), separator_(separator)
    {
    }
    void next()
    {
        znMegacoPutStr(ts_, pending_);
        pending_ = separator_;
        any_ = true;
    }
    bool any() const { return any_; }
    void close(const char* closing)
    {
        if (any_) {
            znMegacoPutStr(ts_, closing);
        }
    }

private:
    ZnTextStream* ts_;
    const char* pending_;
    const char* separator_;
    bool any_ = false;
};

#endif
