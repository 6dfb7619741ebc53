/*
 * Maps a word of input to its keyword through a hash table built at compile time, and gives each
 * keyword's quoted name for diagnostics. Every long and short form is folded to upper case and
 * packed into three 64-bit words with its length. The table's keys and the looked-up input use the
 * same packing, so a lookup is one hash and a linear probe that compares whole words.
 * znMegacoKeywordScan also measures the word at the input and stops once the word is longer than
 * any keyword.
 */
#include "megaco/common/parser/znmegacoparsekeyword.h"

#include <array>
#include <cstring>


namespace {

// Both forms of a row go into the hash table under the same keyword, so scanning either one gives
// the same enum value.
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

// Maps a to z onto A to Z and leaves every other byte as it is, so digits, "_" and "!" pass
// through unchanged.
constexpr std::array<unsigned char, 256> buildFold()
{
    std::array<unsigned char, 256> t{};
    for (unsigned c = 0; c < 256; ++c) {
        t[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return t;
}

// Keywords are ASCII letters and digits (and "!"), so ASCII folding is enough:
// a Latin-1 letter folds to a byte no keyword holds.
constexpr std::array<unsigned char, 256> kFold = buildFold();

// What a word holds: letters, digits and "_".
constexpr std::array<bool, 256> buildWord()
{
    std::array<bool, 256> t{};
    for (unsigned c = 0; c < 256; ++c) {
        t[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    }
    return t;
}

constexpr std::array<bool, 256> kWord = buildWord();

constexpr uint32_t kSlots = 512; // power of two, well above twice the forms

// A word is looked up as its folded bytes packed into three words (the
// longest keyword has 22 characters): the hash and the comparison are a few
// word operations whatever the length, instead of a loop over characters.
struct Packed {
    uint64_t w[3];
    uint32_t length;
};

// Puts byte i of the word into w[i / 8] at bit offset 8 × (i % 8), so byte 0 is the lowest byte of
// w[0] and byte 8 the lowest of w[1]. Example: "ADD" packs to w[0] = 0x444441 with length 3.
constexpr void packByte(Packed& k, uint32_t i, unsigned char c)
{
    k.w[i >> 3] |= uint64_t{kFold[c]} << ((i & 7) * 8);
}

// Mixes w[0], w[1] and the length with multiplicative constants and keeps the top nine bits, which
// gives a slot from 0 to 511. w[2] holds bytes 16 and above and does not enter the hash, so forms
// that differ only there start at the same slot and are told apart by the probe's full comparison.
constexpr uint32_t slotOf(const Packed& k)
{
    const uint64_t h = (k.w[0] * 0x9E3779B97F4A7C15ull) ^ (k.w[1] * 0xC2B2AE3D27D4EB4Full) ^
                       (uint64_t{k.length} * 0x165667B19E3779F9ull);
    return static_cast<uint32_t>(h >> 55) & (kSlots - 1);
}

struct Slot {
    Packed key;
    uint8_t keyword; // ZN_KW_NONE when the slot is free
};

// Packs a NUL-terminated form the same way input is packed and leaves unused bytes zero. Forms
// have at most 22 characters, so i >> 3 stays inside w.
constexpr Packed packForm(const char* form)
{
    Packed k{{0, 0, 0}, 0};
    while (form[k.length] != '\0') {
        packByte(k, k.length, static_cast<unsigned char>(form[k.length]));
        ++k.length;
    }
    return k;
}

// Open addressing with linear probing; built once by the compiler.
constexpr std::array<Slot, kSlots> buildTable()
{
    // Every slot starts free. Each form goes to its hash slot, or to the next free slot after it,
    // wrapping past the end.
    std::array<Slot, kSlots> table{};
    for (Slot& slot : table) {
        slot.keyword = ZN_KW_NONE;
    }
    auto put = [&table](const char* form, unsigned keyword) {
        const Packed key = packForm(form);
        uint32_t i = slotOf(key);
        while (table[i].keyword != ZN_KW_NONE) {
            i = (i + 1) & (kSlots - 1);
        }
        table[i] = Slot{key, static_cast<uint8_t>(keyword)};
    };
    // Each keyword has at most two forms, so the table stays well under half full, a free slot is
    // always found, and every probe chain ends at a free slot.
    for (unsigned k = 0; k < ZN_KW_COUNT; ++k) {
        put(kForms[k].longForm, k);
        if (kForms[k].shortForm != nullptr) {
            put(kForms[k].shortForm, k);
        }
    }
    return table;
}

constexpr std::array<Slot, kSlots> kTable = buildTable();

ZnMegacoKeyword find(const Packed& key)
{
    // Walks from the hash slot until it reaches either a free slot, meaning the key is absent, or
    // a slot whose length and three words all match. Insertion put each form in the first free
    // slot of its chain, so no form can lie beyond a free slot.
    for (uint32_t i = slotOf(key);; i = (i + 1) & (kSlots - 1)) {
        const Slot& slot = kTable[i];
        if (slot.keyword == ZN_KW_NONE) {
            return ZN_KW_NONE;
        }
        if (slot.key.length == key.length && slot.key.w[0] == key.w[0] && slot.key.w[1] == key.w[1] &&
            slot.key.w[2] == key.w[2]) {
            return static_cast<ZnMegacoKeyword>(slot.keyword);
        }
    }
}

} // namespace

namespace {

// Folds the word's bytes into a zeroed buffer of the packed size, then packs.
ZnMegacoKeyword findBytes(const unsigned char (&folded)[24], uint32_t length)
{
    // The zeroed tail of folded makes the unused bytes of key zero, matching the zeros packForm
    // leaves in the table's keys.
    Packed key{{0, 0, 0}, length};
    std::memcpy(key.w, folded, sizeof key.w);
    return find(key);
}

} // namespace

ZnMegacoKeyword znMegacoKeywordLookup(const char* input, uint32_t length)
{
    // An empty word, or one longer than 22 characters, cannot be any form, and this bound also
    // keeps the fold inside folded.
    if (length == 0 || length > ZN_MEGACO_KEYWORD_MAX) {
        return ZN_KW_NONE;
    }
    unsigned char folded[24] = {};
    // Folds every byte without checking that it is a word character, so a length of 1 over "!"
    // also finds ZN_KW_MEGACO.
    for (uint32_t i = 0; i < length; ++i) {
        folded[i] = kFold[static_cast<unsigned char>(input[i])];
    }
    return findBytes(folded, length);
}

ZnMegacoKeyword znMegacoKeywordScan(const char* input, uint32_t* length)
{
    // "!" is the short form of MEGACO but not a word character, so it is matched on its own before
    // the word loop, and the character after it is not examined.
    if (*input == '!') {
        *length = 1;
        return ZN_KW_MEGACO;
    }
    // A word longer than any keyword is none: its length is not needed then.
    unsigned char folded[24] = {};
    uint32_t n = 0;
    // Reads at most 23 characters, because the 23rd already proves the word too long and folded
    // has room for it. The loop also stops at the first non-word byte, including a terminating
    // NUL. Example: "Add=" gives n = 3 and ZN_KW_ADD, while a 30-letter word gives n = 23 and
    // ZN_KW_NONE.
    while (n <= ZN_MEGACO_KEYWORD_MAX && kWord[static_cast<unsigned char>(input[n])]) {
        folded[n] = kFold[static_cast<unsigned char>(input[n])];
        ++n;
    }
    *length = n;
    // A zero length means the input does not start with a word character.
    if (n == 0 || n > ZN_MEGACO_KEYWORD_MAX) {
        return ZN_KW_NONE;
    }
    return findBytes(folded, n);
}

const char* znMegacoKeywordName(ZnMegacoKeyword k)
{
    // ZN_KW_NONE and other out-of-range values return an empty string instead of reading past
    // kForms.
    return k < ZN_KW_COUNT ? kForms[k].name : "";
}
