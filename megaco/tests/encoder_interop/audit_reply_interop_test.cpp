/*
 * Encodes one AuditValue reply per case in long and compact text and checks two readers on it. Our
 * parser must parse each text and re-encode it to exactly the same text. The external h248-check
 * script, run through escript, must report every file as ok. Each case varies the reply's DigitMap
 * descriptor and the digit map on the dd/ce event. The external test is skipped when the script or
 * escript is absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "corpus_builders.h"
#include "megaco/tests/parser_reencode.h"
#include "testing/external_tools.h"

// A line's AuditValue reply for every descriptor it keeps, as the gateway
// builds it: a Signals descriptor present (the line plays nothing) and the
// digit maps of its Events and DigitMap descriptors in each of their forms.
// The independent decoder and our own parser take each in both forms.

namespace {

namespace fs = std::filesystem;

// The script is looked up under ZN_SHARED_DIR; the external test skips if it is not there.
const fs::path kChecker = fs::path(ZN_SHARED_DIR) / "tools" / "h248-check";

// Media, Events, Signals, DigitMap, ObservedEvents, EventBuffer, Statistics,
// Packages.
constexpr uint32_t kAuditEverything = 4 | 128 | 8 | 32 | 256 | 16 | 64 | 512;

// One reply to encode: name labels failures, and the other fields choose the two digit map
// descriptors.
struct Case {
    const char* name;
    const char* mapName;    // the reply's DigitMap descriptor ("" and no value: none)
    const char* mapValue;   // its digit strings, "|"-separated ("": none)
    const char* eventName;  // dd/ce's map by name ("": by value)
    const char* eventValue; // dd/ce's map value, when not by name
};

// "removed map" passes an empty name and value for the reply's descriptor; every case but the last
// names dm1 on dd/ce.
const Case kCases[] = {
    {"named map with a value", "dm1", "xxxx", "dm1", ""},
    {"named map without a value", "dm1", "", "dm1", ""},
    {"removed map", "", "", "dm1", ""},
    {"map within the event", "", "xx|9x.", "", "xx|9x."},
};

// Splits on '|' and adds each piece as a digit string. For "xx|9x.", '|' is found at 2, so "xx" is
// added and the search resumes at 3. No '|' follows, so end becomes 6, "9x." is added and the loop
// stops. An empty input adds no string.
void addStrings(ZnMegacoDigitMap* map, const std::string& strings)
{
    size_t start = 0;
    while (start < strings.size()) {
        const size_t end = std::min(strings.find('|', start), strings.size());
        corpus::addDigitString(map, strings.substr(start, end - start));
        start = end + 1;
    }
}

// The map is built locally and destructed once the descriptor has been constructed from it.
void constructDescriptor(ZnMegacoDigitMapDescriptor* d, const char* name, const char* value)
{
    ZnMegacoDigitMap map;
    znMegacoDigitMapConstruct(&map);
    addStrings(&map, value);
    znMegacoDigitMapDescriptorConstructWithMap(d, name, &map);
    znMegacoDigitMapDestruct(&map);
}

// The reply lives in Storage s and is added in the null context of transaction reply 4. The local
// descriptors are destructed only after addActionReply has taken it.
void buildReply(corpus::Message* m, const Case& c)
{
    corpus::Storage s;
    ZnMegacoCommandReply* r = corpus::commandReply(&s, ZN_MEGACOCOMMANDTYPE_AUDITVAL, "aaln/0");
    ZnMegacoAuditDescriptor audit;
    znMegacoAuditDescriptorConstruct(&audit, kAuditEverything);
    znMegacoCommandReplySetAuditDescriptor(r, &audit);

    ZnMegacoEventsDescriptor events;
    znMegacoEventsDescriptorConstruct(&events, 5);
    corpus::Item ce("dd", "ce");
    ZnMegacoRequestedEvent e;
    znMegacoRequestedEventConstruct(&e, &ce.item);
    ZnMegacoDigitMapDescriptor embedded;
    constructDescriptor(&embedded, c.eventName, c.eventValue);
    znMegacoRequestedEventSetDigitMap(&e, &embedded);
    znMegacoEventsDescriptorAddEvent(&events, &e);
    znMegacoCommandReplySetEvents(r, &events);

    // Marks the reply's Signals descriptor as set with no signals, so it is written as an empty
    // descriptor.
    znMegacoSignalsDescriptorMarkSet(znMegacoCommandReplyGetSignals(r));

    ZnMegacoDigitMapDescriptor digitMap;
    constructDescriptor(&digitMap, c.mapName, c.mapValue);
    znMegacoCommandReplySetDigitMap(r, &digitMap);

    corpus::addActionReply(m->reply(4), corpus::specialContext(ZN_MEGACOCONTEXTID_NULL), {r});
    znMegacoDigitMapDescriptorDestruct(&digitMap);
    znMegacoDigitMapDescriptorDestruct(&embedded);
    znMegacoRequestedEventDestruct(&e);
    znMegacoEventsDescriptorDestruct(&events);
}

std::string encode(const Case& c, uint32_t compact)
{
    corpus::Message m("127.0.0.1", 2944);
    buildReply(&m, c);
    ZnTextStream ts;
    znTextStreamConstruct(&ts, 1024, &znDefaultAlloc);
    m.encode(&ts, compact);
    // The stream state must be 0 after encoding; a failure is reported, but the text is still
    // returned.
    EXPECT_EQ(znTextStreamGetState(&ts), 0);
    std::string text(znTextStreamGetBuffer(&ts), znTextStreamGetLength(&ts));
    znTextStreamDestruct(&ts);
    return text;
}

TEST(AuditReplyInterop, EveryDigitMapFormIsReadBackByOurParser)
{
    for (const Case& c : kCases) {
        for (const uint32_t compact : {0u, 1u}) {
            SCOPED_TRACE(std::string(c.name) + (compact != 0 ? " compact" : " long"));
            const std::string text = encode(c, compact);
            const ZnTestReencoded ours = znTestReencode(text.c_str());
            ASSERT_TRUE(ours.parsed) << ours.error << "\n" << text;
            EXPECT_TRUE(ours.encoded);
            // Compact text is compared with our compact re-encoding, and long text with the pretty
            // one.
            EXPECT_EQ(compact != 0 ? ours.compact : ours.pretty, text);
        }
    }
}

TEST(AuditReplyInterop, IndependentDecoderAcceptsEveryDigitMapForm)
{
    if (!fs::exists(kChecker)) {
        GTEST_SKIP() << "h248-check not found at " << kChecker;
    }
    if (!haveProgram("escript")) {
        GTEST_SKIP() << "escript (erlang-base) is not installed";
    }
    // mkdtemp replaces the XXXXXX in pattern with the name of the directory it creates.
    char pattern[] = "/tmp/zn-audit-reply-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    std::string files;
    std::map<std::string, std::string> texts;
    for (size_t i = 0; i < std::size(kCases); ++i) {
        for (const uint32_t compact : {0u, 1u}) {
            const std::string name = std::string(kCases[i].name) + (compact != 0 ? " compact" : " long");
            // Files are named 2*i + compact, so case 3 in compact form is "7.txt" and the eight
            // names never collide.
            const fs::path file = dir / (std::to_string(2 * i + compact) + ".txt");
            const std::string text = encode(kCases[i], compact);
            // Keeps the label and text for each path, to print beside any line the checker
            // rejects.
            texts[file.string()] = name + "\n" + text;
            std::ofstream(file, std::ios::binary) << text;
            files += " " + file.string();
        }
    }
    int status = 0;
    const std::string report = runCommand(kChecker.string() + files + " 2>&1", &status);
    EXPECT_EQ(status, 0) << report;
    // One line per file, "ok FILE" or "invalid FILE: REASON".
    std::istringstream lines(report);
    std::string line;
    int ok = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("ok ", 0) == 0) {
            ++ok;
        } else {
            // For "invalid FILE: REASON", takes the text between the first space and the first
            // colon as the path to look up.
            const std::string file = line.substr(line.find(' ') + 1, line.find(':') - line.find(' ') - 1);
            ADD_FAILURE() << line << "\n" << texts[file];
        }
    }
    // Every case in both forms must be reported ok: 2 × 4 = 8.
    EXPECT_EQ(ok, 2 * static_cast<int>(std::size(kCases))) << report;
    fs::remove_all(dir);
}

} // namespace
