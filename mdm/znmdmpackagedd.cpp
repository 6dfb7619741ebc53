/*
 * Maps a two-character event item to one digit character, and writes a dial string and a match
 * state into a parameter list as the "ds" and "Meth" parameters. Neither function reads its
 * trailing argument.
 */
#include <cstring>
#include <string>

#include "mdm/znmdmpackage.h"

char znMegacoDdEventDigit(const char* item, const ZnMegacoParameterList*)
{
    // Only items of exactly two characters are read; a null, shorter or longer item gives 0.
    if (item == nullptr || std::strlen(item) != 2) {
        return 0;
    }
    const char c = item[1];
    // Only the second character counts, so "x7" gives '7' and "xb" gives 'b'. The checks below map
    // 's' to 'e' and 'o' to 'f', and any other character gives 0.
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'd')) {
        return c;
    }
    if (c == 's') {
        return 'e';
    }
    if (c == 'o') {
        return 'f';
    }
    return 0;
}

void znMegacoDdCompletionParameters(ZnMegacoParameterList* parameters, const char* dialString, uint32_t matchState,
                                    const ZnMdmPackageItemCodec*)
{
    ZnAlloc* alloc = znMapGetAllocator(&parameters->map);
    ZnMegacoParameterValue value;
    if (dialString != nullptr && dialString[0] != '\0') {
        // The dial string is wrapped in double quotes, so 123 is stored as "123". A null or empty
        // dial string sets no "ds" parameter at all.
        const std::string quoted = std::string("\"") + dialString + "\"";
        znMegacoParameterValueConstructA(&value, quoted.c_str(), alloc);
        znMegacoParameterListSetByName(parameters, "ds", &value);
        znMegacoParameterValueDestruct(&value);
    }
    const char* method = nullptr;
    // States 1, 2 and 3 select PM, FM and UM. Any other state leaves "Meth" unset.
    switch (matchState) {
    case 1:
        method = "PM";
        break;
    case 2:
        method = "FM";
        break;
    case 3:
        method = "UM";
        break;
    default:
        break;
    }
    if (method != nullptr) {
        znMegacoParameterValueConstructA(&value, method, alloc);
        znMegacoParameterListSetByName(parameters, "Meth", &value);
        znMegacoParameterValueDestruct(&value);
    }
}
