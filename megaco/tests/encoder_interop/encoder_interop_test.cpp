/*
 * Checks the encoder's output for every corpus message in three ways. The output is compared with
 * the published texts where the forms agree, it is fed to an independent H.248 checker, and it is
 * dissected with tshark. Each test starts from encodeAll, which builds every message twice, once
 * in each form, with stream wrapping switched on. Tests skip when their corpus, checker or
 * external tools are missing. Files are written into a TempDir that is removed when the test ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "corpus_builders.h"
#include "testing/external_tools.h"
#include "testing/read_file.h"

namespace {

namespace fs = std::filesystem;

// ZN_SHARED_DIR is fixed at build time, and both the corpus path and the checker path hang off it.
const fs::path kShared = ZN_SHARED_DIR;
const fs::path kCorpus = kShared / "corpus" / "h248-v1";
const fs::path kChecker = kShared / "tools" / "h248-check";

// compact holds the compact encoding and full holds the long one.
struct Encoded {
    std::string name;
    std::string compact;
    std::string full;
};

std::string encodeMessage(const corpus::Entry& entry, uint32_t compact)
{
    // A fresh Message is built for each form, so the two encodings never share model state.
    corpus::Message m(entry.mgAddress, entry.port);
    entry.builder.build(&m);
    ZnTextStream ts;
    znTextStreamConstruct(&ts, 2048, &znDefaultAlloc);
    m.encode(&ts, compact);
    EXPECT_EQ(znTextStreamGetState(&ts), 0) << entry.builder.name;
    // A nonzero stream state is reported with the builder's name, and then an empty string is
    // returned.
    std::string text = znTextStreamGetState(&ts) == 0
                           ? std::string(znTextStreamGetBuffer(&ts), znTextStreamGetLength(&ts))
                           : std::string();
    znTextStreamDestruct(&ts);
    return text;
}

// The corpus follows the stream form of a peer that wraps streams, as a
// gateway does after receiving such a message.
std::vector<Encoded> encodeAll()
{
    // Stream wrapping is process-wide encoder state. It is switched on only for this loop and set
    // back to 0 afterwards, so later encodes do not inherit it.
    znMegacoEncoderSetStreamWrap(1);
    std::vector<Encoded> all;
    for (const corpus::Entry& entry : corpus::kMessages) {
        all.push_back({entry.builder.name, encodeMessage(entry, 1), encodeMessage(entry, 0)});
    }
    znMegacoEncoderSetStreamWrap(0);
    return all;
}

class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/zn-encoder-interop-XXXXXX";
        // mkdtemp replaces the XXXXXX in place with a unique suffix and creates the directory.
        path_ = mkdtemp(pattern);
    }
    // Removes the directory together with every file the test wrote into it.
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The encoder writes a line end after every body; the published compact
// texts have none there.
std::string withoutBodyLineEnds(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a line end that directly follows '}' is dropped; for example "A}\nB{\n" becomes
        // "A}B{\n".
        if (text[i] == '\n' && i > 0 && text[i - 1] == '}') {
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string withoutWhiteSpace(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // Blanks inside lines go too, so the long-form comparison ignores layout entirely.
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            out += c;
        }
    }
    return out;
}

// Messages whose Signals descriptor is present and empty ("stop all
// signals"). They are written "Signals{}" as the H.248 grammar has it; the
// independent decoder takes only the bare token there and refuses the braces.
bool hasEmptySignals(const std::string& name)
{
    return name == "msg18" || name == "msg20";
}

TEST(EncoderInterop, ReproducesThePublishedTextsWhereTheFormsAgree)
{
    if (!fs::exists(kCorpus)) {
        GTEST_SKIP() << "corpus not found at " << kCorpus;
    }
    int compared = 0;
    for (const Encoded& e : encodeAll()) {
        SCOPED_TRACE(e.name);
        const corpus::Builder* b = nullptr;
        // Finds the builder by name to read its flags; the assert stops this message if no entry
        // matches.
        for (const corpus::Entry& entry : corpus::kMessages) {
            if (e.name == entry.builder.name) {
                b = &entry.builder;
            }
        }
        ASSERT_NE(b, nullptr);
        if (b->sameCompact) {
            EXPECT_EQ(withoutBodyLineEnds(e.compact), zntest::readWholeFile(kCorpus / "compact" / (e.name + ".txt")));
            ++compared;
        }
        if (b->sameLong) {
            EXPECT_EQ(withoutWhiteSpace(e.full), withoutWhiteSpace(zntest::readWholeFile(kCorpus / "pretty" / (e.name + ".txt"))));
            ++compared;
        }
    }
    // Guards against the flags switching off almost every comparison while the test still passes.
    EXPECT_GT(compared, 30);
}

TEST(EncoderInterop, IndependentDecoderAcceptsEveryMessageInBothForms)
{
    if (!fs::exists(kChecker)) {
        GTEST_SKIP() << "h248-check not found at " << kChecker;
    }
    if (!haveProgram("escript")) {
        GTEST_SKIP() << "escript (erlang-base) is not installed";
    }
    TempDir dir;
    std::string files;
    for (const Encoded& e : encodeAll()) {
        // Writes two files per message, named <message>-<form>.txt, and passes all of them to a
        // single checker run.
        for (const auto& [form, text] : {std::pair{"compact", e.compact}, std::pair{"long", e.full}}) {
            const fs::path file = dir.path() / (e.name + "-" + form + ".txt");
            std::ofstream(file, std::ios::binary) << text;
            files += " " + file.string();
        }
    }
    int status = 0;
    // The exit status is not checked; the verdict comes only from the report lines, and lines that
    // start with neither "ok " nor "invalid " are ignored.
    const std::string report = runCommand(kChecker.string() + files + " 2>&1", &status);
    // Each line is "ok FILE" or "invalid FILE: REASON"; FILE ends in
    // "<message>-<form>.txt".
    auto messageOf = [](const std::string& file) {
        const std::string stem = fs::path(file).stem().string();
        // For example, "/tmp/d/msg18-compact.txt" gives the stem "msg18-compact", which gives
        // "msg18".
        return stem.substr(0, stem.rfind('-'));
    };
    int ok = 0;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("ok ", 0) == 0) {
            ++ok;
            EXPECT_FALSE(hasEmptySignals(messageOf(line.substr(3)))) << line;
        } else if (line.rfind("invalid ", 0) == 0) {
            // The file name is taken from the text between "invalid " and the first ':'.
            EXPECT_TRUE(hasEmptySignals(messageOf(line.substr(8, line.find(':') - 8)))) << line;
            EXPECT_NE(line.find("syntax error before"), std::string::npos) << line;
            EXPECT_NE(line.find("RBRKT"), std::string::npos) << line;
        }
    }
    // The two messages with an empty Signals descriptor are rejected in both forms, so 4 of the
    // 2·N files fail.
    EXPECT_EQ(ok, 2 * static_cast<int>(std::size(corpus::kMessages)) - 4) << report;
}

// msg01a, msg01b and msg02 carry the SDP line "a=fmtp:PCMU VAD=X-NNVAD" as
// published; Wireshark's SDP dissector flags its format, which is not a payload
// number. That is the corpus's text, not the encoder's.
bool hasPublishedFmtp(const std::string& name)
{
    return name == "msg01a" || name == "msg01b" || name == "msg02";
}

TEST(EncoderInterop, WiresharkDissectorReadsEveryMessageWithoutError)
{
    if (!haveProgram("text2pcap") || !haveProgram("tshark")) {
        GTEST_SKIP() << "text2pcap or tshark is not installed";
    }
    TempDir dir;
    std::vector<std::string> packets;
    std::vector<std::string> names;
    for (const Encoded& e : encodeAll()) {
        // Each message adds its compact form before its long form, so frame i is compact when i is
        // even. names holds each name twice to line up with packets.
        packets.push_back(e.compact);
        packets.push_back(e.full);
        names.push_back(e.name);
        names.push_back(e.name);
    }
    std::ofstream(dir.path() / "messages.hex") << text2pcapHexDump(packets);
    int status = 0;
    const std::string hex = (dir.path() / "messages.hex").string();
    const std::string pcap = (dir.path() / "messages.pcap").string();
    // -u wraps each packet in UDP with source and destination port 2944, the H.248 text port, so
    // tshark dissects it as MEGACO.
    runCommand("text2pcap -q -u 2944,2944 " + hex + " " + pcap + " 2>&1", &status);
    ASSERT_EQ(status, 0);
    const std::string dissected = runCommand("tshark -r " + pcap + " -V 2>/dev/null", &status);
    ASSERT_EQ(status, 0);

    std::vector<std::string> frames;
    // Splits the verbose output into frames, each running from one "Frame " header up to the next
    // one.
    for (size_t at = dissected.find("Frame "); at != std::string::npos;) {
        const size_t next = dissected.find("\nFrame ", at);
        frames.push_back(dissected.substr(at, next == std::string::npos ? std::string::npos : next - at));
        // Continues from the 'F' just past the newline, so the next search starts on the following
        // frame's header.
        at = next == std::string::npos ? next : next + 1;
    }
    // Frames must match packets one to one; otherwise the index pairing below would attach the
    // wrong names.
    ASSERT_EQ(frames.size(), packets.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(names[i] + (i % 2 == 0 ? " compact" : " long"));
        const std::string& frame = frames[i];
        EXPECT_NE(frame.find("\nMEGACO\n"), std::string::npos);
        EXPECT_EQ(frame.find("[Malformed Packet"), std::string::npos);
        EXPECT_EQ(frame.find("Expert Info (Warning"), std::string::npos);
        // Every error must be the invalid-media-format error caused by the published fmtp line.
        // The three affected messages must show exactly one such error in each form, and all other
        // messages none.
        size_t errors = 0;
        for (size_t at = frame.find("Expert Info (Error"); at != std::string::npos;
             at = frame.find("Expert Info (Error", at + 1)) {
            ++errors;
            EXPECT_TRUE(hasPublishedFmtp(names[i])) << frame.substr(at, 80);
            EXPECT_EQ(frame.compare(at, 46, "Expert Info (Error/Malformed): Invalid media f"), 0) << frame.substr(at, 80);
        }
        EXPECT_EQ(errors, hasPublishedFmtp(names[i]) ? 1u : 0u);
    }
}

} // namespace
