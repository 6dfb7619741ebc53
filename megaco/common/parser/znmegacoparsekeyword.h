#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOPARSEKEYWORD_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOPARSEKEYWORD_H

#include <cstdint>
#include <initializer_list>

// The keywords of the H.248 version 1 text encoding. Each has a long and a
// short form (or one form only); both match in any letter case. The scanner
// looks only for the keywords that the grammar admits at the current point,
// given as a set.
enum ZnMegacoKeyword : uint8_t {
    ZN_KW_ADD, ZN_KW_AUDIT, ZN_KW_AUDITCAPABILITY, ZN_KW_AUDITVALUE, ZN_KW_BOTHWAY, ZN_KW_BRIEF, ZN_KW_BUFFER,
    ZN_KW_CONTEXT, ZN_KW_CONTEXTAUDIT, ZN_KW_DIGITMAP, ZN_KW_DISCONNECTED, ZN_KW_DELAY, ZN_KW_DURATION,
    ZN_KW_EMBED, ZN_KW_EMERGENCY, ZN_KW_ERROR, ZN_KW_EVENTBUFFER, ZN_KW_EVENTS, ZN_KW_FAILOVER, ZN_KW_FORCED,
    ZN_KW_GRACEFUL, ZN_KW_HANDOFF, ZN_KW_IMMACKREQUIRED, ZN_KW_INACTIVE, ZN_KW_ISOLATE, ZN_KW_INSERVICE,
    ZN_KW_INTBYEVENT, ZN_KW_INTBYSIGDESCR, ZN_KW_KEEPACTIVE, ZN_KW_LOCAL, ZN_KW_LOCALCONTROL, ZN_KW_LOCKSTEP,
    ZN_KW_LOOPBACK, ZN_KW_MEDIA, ZN_KW_MEGACO, ZN_KW_METHOD, ZN_KW_MGCIDTOTRY, ZN_KW_MODE, ZN_KW_MODIFY,
    ZN_KW_MODEM, ZN_KW_MOVE, ZN_KW_MUX, ZN_KW_NOTIFY, ZN_KW_NOTIFYCOMPLETION, ZN_KW_OBSERVEDEVENTS,
    ZN_KW_ONEWAY, ZN_KW_ONOFF, ZN_KW_OTHERREASON, ZN_KW_OUTOFSERVICE, ZN_KW_PACKAGES, ZN_KW_PENDING,
    ZN_KW_PRIORITY, ZN_KW_PROFILE, ZN_KW_REASON, ZN_KW_RECEIVEONLY, ZN_KW_REPLY, ZN_KW_RESTART, ZN_KW_REMOTE,
    ZN_KW_RESERVEDGROUP, ZN_KW_RESERVEDVALUE, ZN_KW_SENDONLY, ZN_KW_SENDRECEIVE, ZN_KW_SERVICES,
    ZN_KW_SERVICESTATES, ZN_KW_SERVICECHANGE, ZN_KW_SERVICECHANGEADDRESS, ZN_KW_SIGNALLIST, ZN_KW_SIGNALS,
    ZN_KW_SIGNALTYPE, ZN_KW_STATISTICS, ZN_KW_STREAM, ZN_KW_SUBTRACT, ZN_KW_SYNCHISDN, ZN_KW_TERMINATIONSTATE,
    ZN_KW_TEST, ZN_KW_TIMEOUT, ZN_KW_TOPOLOGY, ZN_KW_TRANSACTION, ZN_KW_TRANSACTIONRESPONSEACK, ZN_KW_VERSION,
    ZN_KW_MTP, ZN_KW_H221, ZN_KW_H223, ZN_KW_H226, ZN_KW_V76, ZN_KW_V18, ZN_KW_V22, ZN_KW_V22B, ZN_KW_V32,
    ZN_KW_V32B, ZN_KW_V34, ZN_KW_V90, ZN_KW_V91, ZN_KW_ROOT, ZN_KW_ON, ZN_KW_OFF,
    ZN_KW_COUNT,
    ZN_KW_NONE = 0xFF
};

// A set of keywords, composed at compile time at each point of the grammar.
struct ZnMegacoKeywordSet {
    uint64_t bits[2];

    constexpr bool has(unsigned k) const { return ((bits[k >> 6] >> (k & 63)) & 1) != 0; }
};

constexpr ZnMegacoKeywordSet znMegacoKeywords(std::initializer_list<ZnMegacoKeyword> keywords)
{
    ZnMegacoKeywordSet set{{0, 0}};
    for (ZnMegacoKeyword k : keywords) {
        set.bits[k >> 6] |= uint64_t{1} << (k & 63);
    }
    return set;
}

// The longest keyword form: TRANSACTIONRESPONSEACK.
constexpr uint32_t ZN_MEGACO_KEYWORD_MAX = 22;

// The keyword whose long or short form is the whole word at input (length
// characters, compared after Latin-1 upper-case folding), or ZN_KW_NONE.
ZnMegacoKeyword znMegacoKeywordLookup(const char* input, uint32_t length);

// The word at input ("!" alone, or letters, digits and "_") in one pass: its
// length in *length (any length past ZN_MEGACO_KEYWORD_MAX for a longer
// word), and the keyword it is, or ZN_KW_NONE.
ZnMegacoKeyword znMegacoKeywordScan(const char* input, uint32_t* length);

// The grammar's name of a keyword for diagnostics: its long form in upper
// case between double quotes.
const char* znMegacoKeywordName(ZnMegacoKeyword k);

#endif
