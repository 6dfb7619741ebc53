#ifndef ZN_MEDIA_TESTS_SLIC_HELPERS_H
#define ZN_MEDIA_TESTS_SLIC_HELPERS_H

#include "media/slic/libslic.h"
#include "media/slic/slicdrv.h"
#include "platform/devices/pfdevsim.h"

#include <string>
#include <vector>

// The line chip requests as the simulator decoded them, one text each:
// "nr name=value ..." with the fields in name order; the address of an
// event batch is left out (it is a token that changes).
inline std::vector<std::string> slicRequests()
{
    std::vector<std::string> out;
    for (const PfSimSlicCall& call : pfSimSlicCalls()) {
        std::string text = std::to_string(call.nr);
        for (const auto& [name, value] : call.fields) {
            if (name != "batch") {
                text += " " + name + "=" + std::to_string(value);
            }
        }
        out.push_back(text);
    }
    return out;
}

// The line chip reports the line's hook: the SLIC library reads and keeps it
// as its event thread would, and hands the change to its handler, if any.
// The library's answer (0 when the event was read).
inline int slicReportHook(int line, bool offHook)
{
    pfSimSlicSetHook(line, offHook);
    pfSimSlicInjectEvents(static_cast<uint32_t>(line), {SLICDRV_EVENT_HOOK_CHANGE});
    return libslic_handle_event(libslic_get_file_descriptor());
}

inline libslic_params slicParams(uint32_t lines = 2, uint32_t bitmap = 3, uint32_t sampleSize = 2, int32_t codec = 0,
                                 libslic_event_handler handler = nullptr)
{
    return libslic_params{lines, bitmap, sampleSize, codec, handler};
}

#endif
