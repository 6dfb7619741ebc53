/*
 * Fails an encoding stream, but only when the stream has a buffer.
 */
#include "megaco/common/parser/znmegacoencoderwrite.h"

void znMegacoEncodeFail(ZnTextStream* ts, int32_t state)
{
    if (znTextStreamGetBuffer(ts) != nullptr) {
        znTextStreamSetState(ts, state);
    }
}
