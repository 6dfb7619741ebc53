// Parse, encode what parsed in both forms, parse each encoding again and
// encode it: the texts must agree, so nothing is lost or changed in between.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "megaco/tests/parser_reencode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ZnTestReencoded first = znTestReencode(text.c_str());
    if (!first.parsed || !first.encoded) {
        return 0;
    }
    for (const std::string* form : {&first.pretty, &first.compact}) {
        const ZnTestReencoded again = znTestReencode(form->c_str());
        if (!again.parsed || again.pretty != first.pretty || again.compact != first.compact) {
            std::abort();
        }
    }
    return 0;
}
