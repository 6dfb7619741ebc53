#include <cstddef>
#include <cstdint>
#include <string>

#include "megaco/common/parser/znmegacoauth.h"

// The authentication header parser reads the first bytes of every received
// message: any input must be rejected or read without fault, and a header
// that was read must survive writing and reading back unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* p = text.c_str();
    ZnMegacoAuthHeader h;
    if (znMegacoAuthHeaderParse(&h, &p, &znDefaultAlloc) == nullptr) {
        return 0;
    }
    if (p < text.c_str() || p >= text.c_str() + text.size()) {
        __builtin_trap();
    }
    ZnTextStream ts;
    znTextStreamConstruct(&ts, 0, &znDefaultAlloc);
    znMegacoAuthHeaderEncode(&h, &ts, size & 1);
    znTextStreamPutChar(&ts, 'M');
    znTextStreamWriteNul(&ts);
    const char* q = znTextStreamGetBuffer(&ts);
    ZnMegacoAuthHeader back;
    if (znMegacoAuthHeaderParse(&back, &q, &znDefaultAlloc) == nullptr || !znMegacoAuthHeaderEqual(&h, &back) ||
        *q != 'M') {
        __builtin_trap();
    }
    znMegacoAuthHeaderDestruct(&back);
    znTextStreamDestruct(&ts);
    znMegacoAuthHeaderDestruct(&h);
    return 0;
}
