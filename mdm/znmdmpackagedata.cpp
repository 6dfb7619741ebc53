/*
 * Holds the contents of every package the gateway offers as constant tables and loads them into a
 * terminal manager through the package definition calls. Each PackageDef names a package and
 * points to spans of event ids, signals with durations, parameters, properties and statistics, any
 * of which may be empty. znMdmPackagesLoad walks packageTable in order, and znMdmPackagesLoadG
 * loads the "g" package by itself. For each package, loadPackage defines the parts in one fixed
 * order and registers a digit-collection record only for packages flagged for it.
 */
#include <cstring>
#include <span>

#include "mdm/znmdmpackage.h"
#include "mdm/znmdmtermmgr.h"

// The package contents as constant data, read by one loader. A value text
// lists its alternatives separated by '|'; "" is the open value "any".
// Signal durations are in ms: 0 on/off, positive timeout, BRIEF brief.
namespace {

// Any negative duration gives a brief signal in znMdmPackageDefineSignal; -1 is the value these
// tables use.
constexpr int32_t BRIEF = -1;

struct ValueDef {
    const char* name;
    const char* values;
};

struct SignalDef {
    const char* id;
    int32_t duration;
};

// Empty braces in the table give empty spans, so loadPackage defines nothing of that kind for the
// package.
struct PackageDef {
    const char* name;
    std::span<const char* const> events;
    std::span<const SignalDef> signals;
    std::span<const ValueDef> parameters;
    std::span<const ValueDef> properties;
    std::span<const char* const> statistics;
    // True only for "dd" in packageTable; it makes loadPackage register the "dd/ce"
    // digit-collection record.
    bool digitCollection;
};

constexpr const char* alEvents[] = {"of", "on", "fl"};
constexpr SignalDef alSignals[] = {{"ri", 180000}};
// The first three entries are '|' lists that become OR lists of alternatives; the empty ones are
// open values.
constexpr ValueDef alParameters[] = {{"strict", "exact|state|failWrong"},
                                     {"init", "True|False"},
                                     {"mindur", ""},
                                     {"maxdur", ""},
                                     {"cad", ""},
                                     {"freq", ""}};

constexpr const char* ddEvents[] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9",
                                    "da", "db", "dc", "dd", "ds", "do", "ce"};
constexpr const char* mfdEvents[] = {"ce"};
// Every digit signal is brief, so each gets duration 0.
constexpr SignalDef dgSignals[] = {{"d0", BRIEF}, {"d1", BRIEF}, {"d2", BRIEF}, {"d3", BRIEF}, {"d4", BRIEF},
                                   {"d5", BRIEF}, {"d6", BRIEF}, {"d7", BRIEF}, {"d8", BRIEF}, {"d9", BRIEF},
                                   {"da", BRIEF}, {"db", BRIEF}, {"dc", BRIEF}, {"dd", BRIEF}, {"ds", BRIEF},
                                   {"do", BRIEF}};
// Each duration is a timeout in ms, such as 16000 for "dt", which the audit descriptor sees
// divided by 10 as 1600.
constexpr SignalDef cgSignals[] = {{"bt", 30000},   {"wt", 180000},  {"rt", 180000}, {"dt", 16000}, {"ct", 30000},
                                   {"sit", 180000}, {"prt", 180000}, {"cw", 635},    {"cr", 180000}};
constexpr SignalDef ctSignals[] = {{"ct", 180000}, {"rsp", 180000}};
constexpr ValueDef ctParameters[] = {{"res", "success|failure"}};
constexpr const char* tonedetEvents[] = {"std", "etd", "ltd"};
constexpr ValueDef tonedetParameters[] = {{"tl", ""}, {"dur", ""}, {"tid", ""}};
constexpr SignalDef tonegenSignals[] = {{"pt", BRIEF}};
constexpr ValueDef tonegenParameters[] = {{"tl", ""}, {"ind", ""}};
constexpr const char* ntEvents[] = {"netfail", "qualert", "cs"};
constexpr ValueDef ntParameters[] = {{"cs", ""}, {"th", ""}, {"jit", ""}};
constexpr const char* ntStatistics[] = {"dur", "os", "or"};
constexpr const char* rtpEvents[] = {"pltrans"};
constexpr ValueDef rtpParameters[] = {{"rtppltype", ""}};
constexpr const char* rtpStatistics[] = {"ps", "pr", "pl", "jit", "delay"};
constexpr const char* cdEvents[] = {"dt", "rt", "bt", "ct", "sit", "wt", "pt", "cw", "cr"};
constexpr ValueDef tdmcParameters[] = {{"ec", "on|off"}, {"gain", "automatic"}};
constexpr SignalDef andispSignals[] = {{"dwa", BRIEF}};
constexpr ValueDef andispProperties[] = {{"fsktype", "00000001B|00000010B|00000100B"},
                                         {"d", ""},
                                         {"t", ""},
                                         {"c", ""},
                                         {"n", ""},
                                         {"r", ""},
                                         {"e", ""},
                                         {"ddb", ""}};
constexpr SignalDef authSignals[] = {{"authreq", BRIEF}};
constexpr ValueDef authProperties[] = {{"key", ""}, {"ea", ""}, {"random", ""}};
constexpr SignalDef xcgSignals[] = {{"roh", 180000}, {"spec", 180000}};
constexpr ValueDef btdParameters[] = {{"btd", "ext|int|both"}};
// "cw" is brief here but a 635 ms timeout in cgSignals; the signal maps are per package, so the
// two do not clash.
constexpr SignalDef alertSignals[] = {{"ri", 180000}, {"rs", BRIEF}, {"cw", BRIEF}};
constexpr ValueDef alertParameters[] = {{"pattern", ""}, {"btd", "ext|int|both"}};
constexpr SignalDef xalSignals[] = {{"las", BRIEF}};
constexpr SignalDef srvtnSignals[] = {{"rdt", 180000}, {"ht", 180000}};
constexpr SignalDef xsrvtnSignals[] = {{"srdt", BRIEF}};
constexpr const char* itEvents[] = {"ito"};
constexpr const char* ctypEvents[] = {"dtone"};
constexpr ValueDef ctypParameters[] = {
    {"ttyp", "V21|DTMF|Baudot45|Baudot50|Bell|EDT|Minitel|V18"},
    {"v8bsup", "True|False"},
    {"dtt", "CNG|V21flag|XCI|V18txp1|V18txp2|BellHi|BellLo|Baudot45|Baudot50|Edt|DTMF|Sig|CT|V21lo|V23hi|V23lo|CI|"
            "ANS|ANSbar|ANSAM|ANSAMbar|CM|JM|ENDOFSIG|V8BIS"},
    {"dtvalue", ""}};
constexpr ValueDef ctypProperties[] = {{"calltyp", "FAX|TEXT|DATA"},
                                       {"probemsg", ""},
                                       {"probeorder", "V21|DTMF|Baudot|EDT|MINITEL|BELL"}};
constexpr const char* faxEvents[] = {"faxconnchange"};
constexpr ValueDef faxParameters[] = {
    {"faxconnchng", "Idle|Prepare|Negotiating|TrainR|TrainT|Connected|EOP|ProcInterrupt|EOF|PI|Disconnect"}};
// The macro is shared by the fax and ipfax "faxstate" properties and undefined right after its
// last use.
#define ZN_FAX_STATES "Idle|Prepare|Negotiating|TrainR|TrainT|Connected|EOP|ProcInterrupt|Disconnect"
constexpr ValueDef faxProperties[] = {{"faxstate", ZN_FAX_STATES},
                                      {"ftrpt", "T30|T30ECM|T.30V34"},
                                      {"trspd", ""},
                                      {"pstnif", "NA|V17|V27TER|V29|V21|V34"}};
constexpr const char* faxStatistics[] = {"pagestrans", "traindowns"};
constexpr ValueDef ipfaxProperties[] = {
    {"faxstate", ZN_FAX_STATES},
    {"ipftrpt", "T38UDPTL|T38TCP|T37|AUDIO"},
    {"trspd", ""},
    {"T38Capabilities", "FaxFillBitRemoval|FaxTranscodingMMR|FaxTranscodingJBIG|UDPFEC|UDPRedundancy"},
    {"T38MaxBufferSize", ""},
    {"T38MaxDatagramSize", ""},
    {"T38Version", ""}};
#undef ZN_FAX_STATES
// These are single values with no '|', so each becomes a plain value text such as "1000".
constexpr ValueDef rootProperties[] = {{"maxNumberOfContexts", "0"},
                                       {"maxTerminationsPerContext", "0"},
                                       {"normalMGExecutionTime", "0"},
                                       {"normalMGCExecutionTime", "0"},
                                       {"ProvisionalResponseTimerValue", "1000"}};

constexpr const char* gEvents[] = {"Generalcause", "sc"};
constexpr ValueDef gParameters[] = {
    {"Generalcause", "NR|UR|FT|FP|IW|UN"}, {"Failurecause", ""}, {"SigID", ""}, {"Meth", "TO|EV|SD|NC"}};

// Loaded in this order. Several packages share tables: "ipfax" reuses the fax events, parameters
// and statistics, and "xcg" and "srvtn" share btdParameters.
constexpr PackageDef packageTable[] = {
    {"al", alEvents, alSignals, alParameters, {}, {}, false},
    {"dd", ddEvents, {}, {}, {}, {}, true},
    {"mfd", mfdEvents, {}, {}, {}, {}, false},
    {"dg", {}, dgSignals, {}, {}, {}, false},
    {"cg", {}, cgSignals, {}, {}, {}, false},
    {"ct", {}, ctSignals, ctParameters, {}, {}, false},
    {"tonedet", tonedetEvents, {}, tonedetParameters, {}, {}, false},
    {"tonegen", {}, tonegenSignals, tonegenParameters, {}, {}, false},
    {"nt", ntEvents, {}, ntParameters, {}, ntStatistics, false},
    {"rtp", rtpEvents, {}, rtpParameters, {}, rtpStatistics, false},
    {"cd", cdEvents, {}, {}, {}, {}, false},
    {"tdmc", {}, {}, tdmcParameters, {}, {}, false},
    {"andisp", {}, andispSignals, {}, andispProperties, {}, false},
    {"auth", {}, authSignals, {}, authProperties, {}, false},
    {"xcg", {}, xcgSignals, btdParameters, {}, {}, false},
    {"alert", {}, alertSignals, alertParameters, {}, {}, false},
    {"xal", {}, xalSignals, {}, {}, {}, false},
    {"srvtn", {}, srvtnSignals, btdParameters, {}, {}, false},
    {"xsrvtn", {}, xsrvtnSignals, {}, {}, {}, false},
    {"it", itEvents, {}, {}, {}, {}, false},
    {"ctyp", ctypEvents, {}, ctypParameters, ctypProperties, {}, false},
    {"fax", faxEvents, {}, faxParameters, faxProperties, faxStatistics, false},
    {"ipfax", faxEvents, {}, faxParameters, ipfaxProperties, faxStatistics, false},
    {"root", {}, {}, {}, rootProperties, {}, false},
};

// Kept out of packageTable so it is loaded only through znMdmPackagesLoadG.
constexpr PackageDef gPackage = {"g", gEvents, {}, gParameters, {}, {}, false};

// One value, or the alternatives of a '|' list.
void constructValue(ZnMegacoParameterValue* value, const char* values, ZnAlloc* alloc)
{
    // A text with no '|' becomes one value, so "" gives the open value "" and "0" gives "0".
    const char* bar = std::strchr(values, '|');
    if (bar == nullptr) {
        znMegacoParameterValueConstructA(value, values, alloc);
        return;
    }
    znMegacoParameterValueConstructListA(value, ZN_RELATION_OR, alloc);
    ZnString text;
    znStringConstructReserve(&text, 0, alloc);
    // Each step moves start past the bar before finding the next bar from there. Tracing "on|off":
    // the bar at offset 2 gives "on", then start is "off", no bar is found, end is its terminator,
    // "off" is added and the loop stops.
    for (const char* start = values;; start = bar + 1, bar = std::strchr(start, '|')) {
        const char* end = bar == nullptr ? start + std::strlen(start) : bar;
        znStringAssignN(&text, start, static_cast<uint32_t>(end - start));
        znMegacoParameterValueAddToList(value, text);
        if (bar == nullptr) {
            break;
        }
    }
    znStringDestruct(&text);
}

// Defines the parts in the order events, signals, parameters, properties, statistics, so the audit
// descriptors list them in table order.
void loadPackage(ZnMdmTermMgr* manager, const PackageDef& def)
{
    ZnMdmPackage* package = znMdmTermMgrAddPackage(manager, def.name);
    for (const char* event : def.events) {
        znMdmPackageDefineEvent(package, event);
    }
    for (const SignalDef& signal : def.signals) {
        znMdmPackageDefineSignal(package, signal.id, signal.duration);
    }
    // One value object is reused: built, handed to the package, and destroyed on each pass, since
    // the package keeps its own copy.
    ZnMegacoParameterValue value;
    for (const ValueDef& parameter : def.parameters) {
        constructValue(&value, parameter.values, manager->allocator);
        znMdmPackageDefineParameter(package, parameter.name, &value);
        znMegacoParameterValueDestruct(&value);
    }
    for (const ValueDef& property : def.properties) {
        constructValue(&value, property.values, manager->allocator);
        znMdmPackageDefineProperty(package, property.name, &value);
        znMegacoParameterValueDestruct(&value);
    }
    for (const char* statistic : def.statistics) {
        znMdmPackageDefineStatistic(package, statistic);
    }
    // The record is built with this package's name and item "ce", the completion event.
    // znMdmPackageDefineCodecItem deep-copies it, so the local item is destroyed here.
    if (def.digitCollection) {
        ZnMdmPackageItemCodec codec;
        znMegacoPackageItemConstructA(&codec.item, def.name, "ce", manager->allocator);
        codec.completionParameters = znMegacoDdCompletionParameters;
        codec.eventDigit = znMegacoDdEventDigit;
        codec.defaultAllocator = &znDefaultAlloc;
        codec.allocator = manager->allocator;
        znMdmPackageDefineCodecItem(package, &codec);
        znMegacoPackageItemDestruct(&codec.item);
    }
}

} // namespace

// Calling this twice redefines into the packages already stored, because znMdmTermMgrAddPackage
// returns an existing package by name.
void znMdmPackagesLoad(ZnMdmTermMgr* manager)
{
    for (const PackageDef& def : packageTable) {
        loadPackage(manager, def);
    }
}

void znMdmPackagesLoadG(ZnMdmTermMgr* manager)
{
    loadPackage(manager, gPackage);
}
