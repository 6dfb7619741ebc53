#include "megaco/common/parser/znmegacoparsekeyword.h"

#include <array>


namespace {

struct KeywordForms {
    const char* name; // long form in upper case between double quotes
    const char* longForm;
    const char* shortForm; // null when the keyword has one form only
};

// In the order of ZnMegacoKeyword.
constexpr KeywordForms kForms[ZN_KW_COUNT] = {
    {"\"ADD\"", "ADD", "A"},
    {"\"AUDIT\"", "AUDIT", "AT"},
    {"\"AUDITCAPABILITY\"", "AUDITCAPABILITY", "AC"},
    {"\"AUDITVALUE\"", "AUDITVALUE", "AV"},
    {"\"BOTHWAY\"", "BOTHWAY", "BW"},
    {"\"BRIEF\"", "BRIEF", "BR"},
    {"\"BUFFER\"", "BUFFER", "BF"},
    {"\"CONTEXT\"", "CONTEXT", "C"},
    {"\"CONTEXTAUDIT\"", "CONTEXTAUDIT", "CA"},
    {"\"DIGITMAP\"", "DIGITMAP", "DM"},
    {"\"DISCONNECTED\"", "DISCONNECTED", "DC"},
    {"\"DELAY\"", "DELAY", "DL"},
    {"\"DURATION\"", "DURATION", "DR"},
    {"\"EMBED\"", "EMBED", "EM"},
    {"\"EMERGENCY\"", "EMERGENCY", "EG"},
    {"\"ERROR\"", "ERROR", "ER"},
    {"\"EVENTBUFFER\"", "EVENTBUFFER", "EB"},
    {"\"EVENTS\"", "EVENTS", "E"},
    {"\"FAILOVER\"", "FAILOVER", "FL"},
    {"\"FORCED\"", "FORCED", "FO"},
    {"\"GRACEFUL\"", "GRACEFUL", "GR"},
    {"\"HANDOFF\"", "HANDOFF", "HO"},
    {"\"IMMACKREQUIRED\"", "IMMACKREQUIRED", "IA"},
    {"\"INACTIVE\"", "INACTIVE", "IN"},
    {"\"ISOLATE\"", "ISOLATE", "IS"},
    {"\"INSERVICE\"", "INSERVICE", "IV"},
    {"\"INTBYEVENT\"", "INTBYEVENT", "IBE"},
    {"\"INTBYSIGDESCR\"", "INTBYSIGDESCR", "IBS"},
    {"\"KEEPACTIVE\"", "KEEPACTIVE", "KA"},
    {"\"LOCAL\"", "LOCAL", "L"},
    {"\"LOCALCONTROL\"", "LOCALCONTROL", "O"},
    {"\"LOCKSTEP\"", "LOCKSTEP", "SP"},
    {"\"LOOPBACK\"", "LOOPBACK", "LB"},
    {"\"MEDIA\"", "MEDIA", "M"},
    {"\"MEGACO\"", "MEGACO", "!"},
    {"\"METHOD\"", "METHOD", "MT"},
    {"\"MGCIDTOTRY\"", "MGCIDTOTRY", "MG"},
    {"\"MODE\"", "MODE", "MO"},
    {"\"MODIFY\"", "MODIFY", "MF"},
    {"\"MODEM\"", "MODEM", "MD"},
    {"\"MOVE\"", "MOVE", "MV"},
    {"\"MUX\"", "MUX", "MX"},
    {"\"NOTIFY\"", "NOTIFY", "N"},
    {"\"NOTIFYCOMPLETION\"", "NOTIFYCOMPLETION", "NC"},
    {"\"OBSERVEDEVENTS\"", "OBSERVEDEVENTS", "OE"},
    {"\"ONEWAY\"", "ONEWAY", "OW"},
    {"\"ONOFF\"", "ONOFF", "OO"},
    {"\"OTHERREASON\"", "OTHERREASON", "OR"},
    {"\"OUTOFSERVICE\"", "OUTOFSERVICE", "OS"},
    {"\"PACKAGES\"", "PACKAGES", "PG"},
    {"\"PENDING\"", "PENDING", "PN"},
    {"\"PRIORITY\"", "PRIORITY", "PR"},
    {"\"PROFILE\"", "PROFILE", "PF"},
    {"\"REASON\"", "REASON", "RE"},
    {"\"RECEIVEONLY\"", "RECEIVEONLY", "RC"},
    {"\"REPLY\"", "REPLY", "P"},
    {"\"RESTART\"", "RESTART", "RS"},
    {"\"REMOTE\"", "REMOTE", "R"},
    {"\"RESERVEDGROUP\"", "RESERVEDGROUP", "RG"},
    {"\"RESERVEDVALUE\"", "RESERVEDVALUE", "RV"},
    {"\"SENDONLY\"", "SENDONLY", "SO"},
    {"\"SENDRECEIVE\"", "SENDRECEIVE", "SR"},
    {"\"SERVICES\"", "SERVICES", "SV"},
    {"\"SERVICESTATES\"", "SERVICESTATES", "SI"},
    {"\"SERVICECHANGE\"", "SERVICECHANGE", "SC"},
    {"\"SERVICECHANGEADDRESS\"", "SERVICECHANGEADDRESS", "AD"},
    {"\"SIGNALLIST\"", "SIGNALLIST", "SL"},
    {"\"SIGNALS\"", "SIGNALS", "SG"},
    {"\"SIGNALTYPE\"", "SIGNALTYPE", "SY"},
    {"\"STATISTICS\"", "STATISTICS", "SA"},
    {"\"STREAM\"", "STREAM", "ST"},
    {"\"SUBTRACT\"", "SUBTRACT", "S"},
    {"\"SYNCHISDN\"", "SYNCHISDN", "SN"},
    {"\"TERMINATIONSTATE\"", "TERMINATIONSTATE", "TS"},
    {"\"TEST\"", "TEST", "TE"},
    {"\"TIMEOUT\"", "TIMEOUT", "TO"},
    {"\"TOPOLOGY\"", "TOPOLOGY", "TP"},
    {"\"TRANSACTION\"", "TRANSACTION", "T"},
    {"\"TRANSACTIONRESPONSEACK\"", "TRANSACTIONRESPONSEACK", "K"},
    {"\"VERSION\"", "VERSION", "V"},
    {"\"MTP\"", "MTP", nullptr},
    {"\"H221\"", "H221", nullptr},
    {"\"H223\"", "H223", nullptr},
    {"\"H226\"", "H226", nullptr},
    {"\"V76\"", "V76", nullptr},
    {"\"V18\"", "V18", nullptr},
    {"\"V22\"", "V22", nullptr},
    {"\"V22B\"", "V22B", nullptr},
    {"\"V32\"", "V32", nullptr},
    {"\"V32B\"", "V32B", nullptr},
    {"\"V34\"", "V34", nullptr},
    {"\"V90\"", "V90", nullptr},
    {"\"V91\"", "V91", nullptr},
    {"\"ROOT\"", "ROOT", nullptr},
    {"\"ON\"", "ON", nullptr},
    {"\"OFF\"", "OFF", nullptr},
};

constexpr uint32_t kMaxKeywordLength = 22; // TRANSACTIONRESPONSEACK
constexpr uint32_t kSlots = 512;           // power of two, well above twice the forms

// Keywords are ASCII letters and digits (and "!"), so ASCII folding is enough:
// a Latin-1 letter folds to a byte no keyword holds. A table of 256 folded
// bytes folds with one load.
constexpr std::array<unsigned char, 256> buildFold()
{
    std::array<unsigned char, 256> t{};
    for (unsigned c = 0; c < 256; ++c) {
        t[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return t;
}

constexpr std::array<unsigned char, 256> kFold = buildFold();

constexpr uint32_t fold(char c)
{
    return kFold[static_cast<unsigned char>(c)];
}

// Length, first, middle and last character: independent products, so the
// hash costs the same for the longest keyword as for the shortest.
constexpr uint32_t hashWord(const char* s, uint32_t n)
{
    return n * 0x9E3779B1u ^ fold(s[0]) * 0x85EBCA77u ^ fold(s[n / 2]) * 0xC2B2AE3Du ^ fold(s[n - 1]) * 0x27D4EB2Fu;
}

struct Slot {
    const char* form; // upper case; null when the slot is free
    uint8_t length;
    uint8_t keyword;
};

constexpr uint32_t lengthOf(const char* s)
{
    uint32_t n = 0;
    while (s[n] != '\0') {
        ++n;
    }
    return n;
}

// Open addressing with linear probing; built once by the compiler.
constexpr std::array<Slot, kSlots> buildTable()
{
    std::array<Slot, kSlots> table{};
    auto put = [&table](const char* form, unsigned keyword) {
        uint32_t i = hashWord(form, lengthOf(form)) & (kSlots - 1);
        while (table[i].form != nullptr) {
            i = (i + 1) & (kSlots - 1);
        }
        table[i] = Slot{form, static_cast<uint8_t>(lengthOf(form)), static_cast<uint8_t>(keyword)};
    };
    for (unsigned k = 0; k < ZN_KW_COUNT; ++k) {
        put(kForms[k].longForm, k);
        if (kForms[k].shortForm != nullptr) {
            put(kForms[k].shortForm, k);
        }
    }
    return table;
}

constexpr std::array<Slot, kSlots> kTable = buildTable();

} // namespace

ZnMegacoKeyword znMegacoKeywordLookup(const char* input, uint32_t length)
{
    if (length == 0 || length > kMaxKeywordLength) {
        return ZN_KW_NONE;
    }
    for (uint32_t i = hashWord(input, length) & (kSlots - 1); kTable[i].form != nullptr; i = (i + 1) & (kSlots - 1)) {
        if (kTable[i].length != length) {
            continue;
        }
        const char* form = kTable[i].form;
        uint32_t j = 0;
        while (j < length && static_cast<unsigned char>(form[j]) == fold(input[j])) {
            ++j;
        }
        if (j == length) {
            return static_cast<ZnMegacoKeyword>(kTable[i].keyword);
        }
    }
    return ZN_KW_NONE;
}

const char* znMegacoKeywordName(ZnMegacoKeyword k)
{
    return k < ZN_KW_COUNT ? kForms[k].name : "";
}
