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

inline const ZnMegacoEncodeOptions* znMegacoEncodeOptionsOf(const ZnTextStream* ts)
{
    return static_cast<const ZnMegacoEncodeOptions*>(znTextStreamGetUserData(ts));
}

inline void znMegacoWriteToken(ZnTextStream* ts, ZnMegacoToken token)
{
    const ZnMegacoTokenForms& forms = znMegacoTokens[token];
    znTextStreamWriteStr(ts, znMegacoEncodeOptionsOf(ts)->compact != 0 ? forms.compact : forms.full);
}

inline const char* znMegacoSeparator(const ZnTextStream* ts, ZnMegacoSep sep)
{
    return znMegacoEncodeOptionsOf(ts)->separators[sep];
}

inline void znMegacoWriteSep(ZnTextStream* ts, ZnMegacoSep sep)
{
    znTextStreamWriteStr(ts, znMegacoSeparator(ts, sep));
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
        znTextStreamWriteStr(ts_, pending_);
        pending_ = separator_;
        any_ = true;
    }
    bool any() const { return any_; }
    void close(const char* closing)
    {
        if (any_) {
            znTextStreamWriteStr(ts_, closing);
        }
    }

private:
    ZnTextStream* ts_;
    const char* pending_;
    const char* separator_;
    bool any_ = false;
};

#endif
