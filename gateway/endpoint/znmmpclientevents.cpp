/*
 * Turns an event text into a package, an event name and an optional parameter, written into the
 * caller's map; answers 1 when mapped, 0 otherwise.
 */
#include <strings.h>

#include <cstring>

#include "gateway/endpoint/znmmpclient.h"

namespace {

// One table row; a null parameter means the event carries none.
struct NamedEvent {
    const char* text;
    const char* package;
    const char* event;
    const char* parameter;
};

// After the one-character digits, in the order they are tried.
constexpr NamedEvent NAMED_EVENTS[] = {
    {"of", "al", "of", nullptr},
    {"on", "al", "on", nullptr},
    {"fl", "al", "fl", nullptr},
    {"V21flag", "ctyp", "dtone", "dtt"},
    {"ANS", "ctyp", "dtone", "dtt"},
    {"ANSAM", "ctyp", "dtone", "dtt"},
    {"ANSAMBAR", "ctyp", "dtone", "dtt"},
    {"ANSBAR", "ctyp", "dtone", "dtt"},
    {"EOF", "fax", "faxconnchange", "faxconnchng"},
};

} // namespace

int znMmpClientMapEvent(const char* text, ZnMmpClientEventMap* map)
{
    // Null or empty text maps to nothing and leaves the map untouched.
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    if (text[1] == '\0') {
        map->package = "dd";
        map->event[0] = 'd';
        // "*" gives "ds", "#" gives "do", and any other character c gives "d" followed by c, so
        // "5" gives "d5".
        map->event[1] = text[0] == '*' ? 's' : text[0] == '#' ? 'o' : text[0];
        map->event[2] = '\0';
        map->parameter = nullptr;
        return 1;
    }
    for (const NamedEvent& named : NAMED_EVENTS) {
        if (strcasecmp(text, named.text) == 0) {
            // The longest table event name is checked to fit the map's buffer, so the copy below
            // cannot overrun it.
            static_assert(sizeof "faxconnchange" <= ZN_MMP_CLIENT_EVENT_NAME_SIZE);
            map->package = named.package;
            map->parameter = named.parameter;
            strcpy(map->event, named.event);
            return 1;
        }
    }
    // An unmatched text leaves the map as it was.
    return 0;
}
