/*
 * Exercises the SDP text parser by feeding it text through Parsed, which runs the reporting parse
 * and destroys a message only when one was built. Each test then reads the message, end status,
 * consumed count or error record. Successful cases check how each line becomes fields and list
 * entries, how connection addresses and virtual-circuit ports are classified, and which end marker
 * stopped the parse. Failure cases check the diagnostic's message, position and log text, that a
 * counting allocator ends with no live blocks, and that the plain parse logs once under the error
 * mask. Round trips parse, encode and parse again, over written descriptions and over SDP bodies
 * cut from an H.248 corpus on disk.
 */
#include "sdp/znsdpparse.h"

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/kernel/znlog.h"
#include "sdp/znsdpencode.h"
#include "testing/counting_alloc.h"
#include "testing/external_tools.h"
#include "testing/read_file.h"

namespace {

// Builds a text stream with an initial size of 256 on the default allocator, expects the encoder
// to report 1, and copies buffer and length into a std::string before destructing the stream,
// since the buffer belongs to the stream.
std::string encode(const ZnSdpMsg* msg)
{
    ZnTextStream ts;
    znTextStreamConstruct(&ts, 256, &znDefaultAlloc);
    EXPECT_EQ(znSdpMsgEncode(msg, &ts), 1);
    std::string text(znTextStreamGetBuffer(&ts), znTextStreamGetLength(&ts));
    znTextStreamDestruct(&ts);
    return text;
}

// A parsed message that cleans up after itself.
class Parsed {
public:
    // The parse builds into msg_ and returns null on failure, so result_ doubles as the success
    // flag; consumed_, status_ and error_ are written by the same call.
    explicit Parsed(const std::string& text, ZnAlloc* alloc = &znDefaultAlloc)
    {
        result_ = znSdpMsgConstructParseReportA(&msg_, text.c_str(), &consumed_, &status_, alloc, &error_);
    }
    ~Parsed()
    {
        // Only a built message is destructed; after a failure the parser is expected to have
        // released its own blocks, which FailedParseReleasesEverything checks.
        if (result_ != nullptr) {
            znSdpMsgDestruct(&msg_);
        }
    }
    // Copies are forbidden so that no message is destructed by two destructors.
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;

    ZnSdpMsg* msg() { return result_; }
    int32_t status() const { return status_; }
    uint32_t consumed() const { return consumed_; }
    const ZnSdpParseError& error() const { return error_; }

private:
    ZnSdpMsg msg_{};
    ZnSdpMsg* result_ = nullptr;
    uint32_t consumed_ = 0;
    int32_t status_ = -1;
    ZnSdpParseError error_{};
};

// Consumed counts include the end marker's line but nothing after it: "V=0\nS=x\n\nrest" gives
// 4+4+1 = 9, the dot line "v=0\n. \r\n" gives 4+4 = 8 with its space and CRLF, and "v=0\n  }"
// gives 4+3 = 7, taking the spaces before the brace. Upper-case field letters are accepted.
TEST(SdpParse, EndMarkersGiveTheirStatus)
{
    const struct {
        const char* text;
        int32_t status;
        uint32_t consumed;
    } cases[] = {
        {"v=0\r\n", 1, 5},
        {"V=0\nS=x\n\nrest", 2, 9},
        {"v=0\n.\nrest", 3, 6},
        {"v=0\n. \r\n", 3, 8},
        {"v=0\n}rest", 4, 5},
        {"v=0\n  }", 4, 7},
    };
    for (const auto& c : cases) {
        Parsed p(c.text);
        ASSERT_NE(p.msg(), nullptr) << c.text << ": " << p.error().message;
        EXPECT_EQ(p.status(), c.status) << c.text;
        EXPECT_EQ(p.consumed(), c.consumed) << c.text;
    }
    // A message without an o= line leaves origin null.
    Parsed named("V=0\nS=x\n\n");
    EXPECT_STREQ(named.msg()->sessionName, "x");
    EXPECT_EQ(named.msg()->origin, nullptr);
}

// Keyword codes are compared as plain numbers. The e= lines show both forms: "(text)" after the
// address yields the text without parentheses, while "Name <addr>" keeps the space before the
// angle bracket in the text. Port sentinels are checked too: a VC port gives -4, "$" gives -1 and
// a nas media gives -2 with protocol 0 and no formats.
TEST(SdpParse, BuildsTheObjectsOfEachLine)
{
    Parsed p("v=0\r\n"
             "o=jdoe 2890844526 2890842807 IN IP4 10.47.16.5\r\n"
             "s=SDP Seminar\r\n"
             "i=A Seminar\r\n"
             "u=http://www.example.com/seminars/sdp.pdf\r\n"
             "e=j.doe@example.com (Jane Doe)\r\n"
             "e=Bob <bob@example.com>\r\n"
             "p=+1 617 555-6011\r\n"
             "c=IN IP4 224.2.1.1/127/3\r\n"
             "b=AS:64\r\n"
             "t=2873397496 2873404696\r\n"
             "r=7d 1h 0 25h\r\n"
             "z=2882844526 -1h 2898848070 0\r\n"
             "k=clear:secret\r\n"
             "a=recvonly\r\n"
             "a=RTPMAP:8 PCMA/8000\r\n"
             "a=rtpmap:97 L16/8000/2\r\n"
             "a=tool:x y\r\n"
             "m=audio 49170/2 RTP/AVP 0 97\r\n"
             "c=IN IP4 10.0.0.1\r\n"
             "b=AS:1\r\n"
             "b=AS:2\r\n"
             "a=sendonly\r\n"
             "m=audio VCCI-0x1F/CID-5 AAL2/ITU 8\r\n"
             "m=nas/x\r\n"
             "m=video $ h323c 31\r\n");
    ZnSdpMsg* m = p.msg();
    ASSERT_NE(m, nullptr) << p.error().message << " " << p.error().line << ":" << p.error().column;
    ASSERT_NE(m->origin, nullptr);
    EXPECT_STREQ(m->origin->sessionId, "2890844526");
    EXPECT_EQ(m->origin->netType, 101u);
    EXPECT_EQ(m->origin->addrType, 108u);
    EXPECT_STREQ(m->common.information, "A Seminar");
    EXPECT_STREQ(znSdpMsgGetEmail(m, 0)->address, "j.doe@example.com");
    EXPECT_STREQ(znSdpMsgGetEmail(m, 0)->text, "Jane Doe");
    EXPECT_STREQ(znSdpMsgGetEmail(m, 1)->address, "bob@example.com");
    EXPECT_STREQ(znSdpMsgGetEmail(m, 1)->text, "Bob ");
    EXPECT_STREQ(znSdpMsgGetPhone(m, 0)->number, "+1 617 555-6011");
    ZnSdpConnection* c = znSdpMsgGetConnection(m);
    EXPECT_EQ(c->ttl, 127);
    EXPECT_EQ(c->numOfAddresses, 3u);
    EXPECT_EQ(m->common.bandwidth->value, 64u);
    ZnSdpRepeatInterval* r = znSdpSessionTimeGetRepeatInterval(znSdpMsgGetSessionTime(m, 0), 0);
    EXPECT_EQ(r->interval.value, 7u);
    EXPECT_EQ(r->interval.unit, 141u);
    EXPECT_EQ(r->duration.unit, 142u);
    EXPECT_EQ(znSdpRepeatIntervalGetOffsetUnit(r, 0), 144u);
    EXPECT_EQ(znSdpRepeatIntervalGetOffsetValue(r, 1), 25u);
    EXPECT_EQ(znSdpRepeatIntervalGetOffsetUnit(r, 1), 142u);
    EXPECT_EQ(znSdpMsgGetZoneAdjustment(m, 0)->offset, -1);
    EXPECT_EQ(znSdpMsgGetZoneAdjustment(m, 0)->offsetUnit, 142u);
    EXPECT_EQ(znSdpMsgGetKeyMethod(m), 137u);
    EXPECT_EQ(m->common.sendMode, 146u);
    // "RTPMAP" in upper case is still counted as an rtpmap, so two are found; recvonly sets
    // sendMode and the tool line is the first generic attribute.
    EXPECT_EQ(znSdpMsgGetNumOfRtpMaps(m), 2u);
    EXPECT_STREQ(znSdpMsgGetRtpMap(m, 1)->encodingParameters, "2");
    EXPECT_STREQ(znSdpMsgGetAttribute(m, 0)->value, "x y");
    ASSERT_EQ(znSdpMsgGetNumOfMediaDescr(m), 4u);
    ZnSdpMediaDescr* a = znSdpMsgGetMediaDescr(m, 0);
    EXPECT_EQ(a->port, 49170);
    EXPECT_EQ(a->numOfPorts, 2u);
    // The media takes two b= lines and its bandwidth shows the second value, 2, while Diagnostics
    // expects a second b= at session level to be refused.
    EXPECT_EQ(a->common.bandwidth->value, 2u);
    EXPECT_EQ(a->common.connection->ttl, -1);
    EXPECT_EQ(a->common.connection->numOfAddresses, 1u);
    EXPECT_EQ(a->common.sendMode, 145u);
    ZnSdpMediaDescr* atm = znSdpMsgGetMediaDescr(m, 1);
    EXPECT_EQ(atm->port, -4);
    EXPECT_EQ(atm->protocol, 131u);
    EXPECT_EQ(znSdpMediaDescrGetVcIdType(atm, 0), 148u);
    EXPECT_STREQ(znSdpMediaDescrGetVcIdValue(atm, 0), "0x1F");
    EXPECT_EQ(znSdpMediaDescrGetVcIdType(atm, 1), 149u);
    EXPECT_STREQ(znSdpMediaDescrGetVcIdValue(atm, 1), "5");
    ZnSdpMediaDescr* nas = znSdpMsgGetMediaDescr(m, 2);
    EXPECT_EQ(nas->mediaType, 117u);
    EXPECT_EQ(nas->port, -2);
    EXPECT_EQ(nas->protocol, 0u);
    EXPECT_STREQ(nas->nasText, "x");
    EXPECT_EQ(znSdpMediaDescrGetNumOfFormats(nas), 0u);
    EXPECT_EQ(znSdpMsgGetMediaDescr(m, 3)->port, -1);
    EXPECT_EQ(znSdpMsgGetMediaDescr(m, 3)->protocol, 136u);
}

// Each line is wrapped as "v=0\n" + line + "\n"; keywords match regardless of case, "-" and "$"
// are accepted as addresses, and an unrecognised TN address type keeps its text.
TEST(SdpParse, AddressForms)
{
    const struct {
        const char* line;
        ZnSdpKeywordCode net, addr;
        const char* address;
    } cases[] = {
        {"c=IN IP4 $", 101, 108, "$"},
        {"c=in ip4 host.example-1.com", 101, 108, "host.example-1.com"},
        {"c=IN IP4 -", 101, 108, "-"},
        {"c=IN IP6 FF1E:03AD::7F2E:172A:1E24", 101, 109, "FF1E:03AD::7F2E:172A:1E24"},
        {"c=- - -", 107, 107, "-"},
        {"c=$ $ 0A.1F", 106, 106, "0A.1F"},
        {"c=IN - $", 101, 107, "$"},
        {"c=TN RFC2543 +1-201-555", 105, 115, "+1-201-555"},
        {"c=TN X-PSTN tel:+1234", 105, 157, "tel:+1234"},
        {"c=ATM NSAP 47.0091.8100.0000.0060.3E64.FD01.0060.3E64.FD01.00", 102, 111,
         "47.0091.8100.0000.0060.3E64.FD01.0060.3E64.FD01.00"},
        {"c=ATM E164 12345", 102, 112, "12345"},
        {"c=ATM GWID gw_1.a", 102, 113, "gw_1.a"},
        {"c=ATM ALIAS $", 102, 114, "$"},
    };
    for (const auto& c : cases) {
        Parsed p(std::string("v=0\n") + c.line + "\n");
        ASSERT_NE(p.msg(), nullptr) << c.line << ": " << p.error().message;
        const ZnSdpConnection* conn = znSdpMsgGetConnection(p.msg());
        EXPECT_EQ(conn->netType, c.net) << c.line;
        EXPECT_EQ(conn->addrType, c.addr) << c.line;
        EXPECT_STREQ(conn->address, c.address) << c.line;
    }
    Parsed other("v=0\nc=TN X-PSTN tel:+1234\n");
    EXPECT_STREQ(znSdpConnectionGetOtherAddrType(znSdpMsgGetConnection(other.msg())), "X-PSTN");
}

// Identifiers are split at '/', each as NAME-value, and kept in input order with their values as
// text, so "0x1F" and "$" survive unchanged. The NSAP, E164 and GWID kinds carry the same codes
// the connection test expects for those address types.
TEST(SdpParse, VirtualCircuitPorts)
{
    const struct {
        const char* line;
        std::vector<ZnSdpKeywordCode> kinds;
        std::vector<std::string> values;
    } cases[] = {
        {"m=audio VCCI-$ AAL2/ITU 8", {148}, {"$"}},
        {"m=audio BCG-2/VCCI-0x1F/CID-255 AAL2/ITU 8", {150, 148, 149}, {"2", "0x1F", "255"}},
        {"m=audio PORT-4294967295/VPI-4095/VCI-65535 AAL5/ITU 8", {151, 152, 153}, {"4294967295", "4095", "65535"}},
        {"m=audio BCG-1/VPI-0x10/VCI-2/CID-3 AAL1/ATMF 8", {150, 152, 153, 149}, {"1", "0x10", "2", "3"}},
        {"m=audio VPCI-7/VCI-9 AAL1/ITU 8", {154, 153}, {"7", "9"}},
        {"m=audio NSAP-$/VCCI-1 AAL2/custom 8", {111, 148}, {"$", "1"}},
        {"m=audio E164-123/VPCI-1/VCI-2/CID-3 AAL2/ATMF 8", {112, 154, 153, 149}, {"123", "1", "2", "3"}},
        {"m=audio gwid-gw.1/vcci-1 AAL2/ITU 8", {113, 148}, {"gw.1", "1"}},
    };
    for (const auto& c : cases) {
        Parsed p(std::string("v=0\n") + c.line + "\n");
        ASSERT_NE(p.msg(), nullptr) << c.line << ": " << p.error().message;
        ZnSdpMediaDescr* m = znSdpMsgGetMediaDescr(p.msg(), 0);
        EXPECT_EQ(m->port, -4);
        ASSERT_EQ(znSdpMediaDescrGetNumOfVcIds(m), c.kinds.size()) << c.line;
        for (uint32_t i = 0; i < c.kinds.size(); ++i) {
            EXPECT_EQ(znSdpMediaDescrGetVcIdType(m, i), c.kinds[i]) << c.line;
            EXPECT_EQ(znSdpMediaDescrGetVcIdValue(m, i), c.values[i]) << c.line;
        }
    }
}

TEST(SdpParse, Diagnostics)
{
    const struct {
        const char* text;
        const char* message;
        uint32_t line, column;
        bool syntax;
    } cases[] = {
        {"", "Missing \"V\"", 1, 1, true},
        {"x=0\n", "Missing \"V\"", 1, 2, true},
        {"v0\n", "Missing '='", 1, 3, true},
        {"v=12345\n", "Field too long", 1, 8, false},
        {"v=0\nm=audio 70000 RTP/AVP 0\n", "Field larger than 0xFFFF", 2, 14, false},
        {"v=0\nt=4294967296 0\n", "Field too long", 2, 13, false},
        {"v=0\nm=audio 5000 RTP/AVP\n", "Missing ' '", 3, 1, true},
        {"v=0\nb=AS:1\nb=AS:2\n", "Unexpected 'b'", 3, 2, true},
        {"v=0\nm=audio 0 RTP/AVP 0\ns=late\n", "Unexpected 's'", 3, 2, true},
        {"v=0\ns=\n", "Unexpected input", 3, 1, true},
        {"v=0\na=x\t\n", "Unexpected input", 2, 9, true},
        {"v=0\nk=clear:\t\x01\n", "Unexpected input", 2, 18, true},
        {"v=0\na=a=ptime:30\n", "Unexpected '='", 2, 5, true},
        {"v=0\nc=IN IP4 1.2.3.4/256\n", "Field too long", 2, 21, false},
        {"v=0\nm=audio CID-1 AAL2/ITU 8\n", "Unexpected 'C'", 2, 10, true},
        {"v=0\nm=audio VCCI-1/ AAL2/ITU 8\n", "Unexpected ' '", 2, 17, true},
        {"v=0\ne=nobody\n", "Unexpected input", 3, 1, true},
        {"v=0\np=0123\n", "Unexpected '0'", 2, 4, true},
        {"v=0\r\nv=0\r\n", "Unexpected 'v'", 2, 2, true},
    };
    for (const auto& c : cases) {
        Parsed p(c.text);
        EXPECT_EQ(p.msg(), nullptr) << c.text;
        // A failed parse is expected to write status 0.
        EXPECT_EQ(p.status(), 0) << c.text;
        EXPECT_STREQ(p.error().message, c.message) << c.text;
        EXPECT_EQ(p.error().line, c.line) << c.text;
        EXPECT_EQ(p.error().column, c.column) << c.text;
        // Syntax errors and field-size errors are expected to produce two different log layouts.
        char log[256];
        if (c.syntax) {
            std::snprintf(log, sizeof log, "SDP Parser Error : 0 \n%s, line %u, column %u\n", c.message, c.line,
                          c.column);
        } else {
            std::snprintf(log, sizeof log, "SDP Parser Error : \n%s: line %u, column %u\n", c.message, c.line,
                          c.column);
        }
        EXPECT_STREQ(p.error().logText, log) << c.text;
    }
}

// The error sits in the last media's format list, after an origin, a session name, two media and
// an attribute have been built; the counting allocator must end with no live blocks even though
// Parsed's destructor does nothing on failure.
TEST(SdpParse, FailedParseReleasesEverything)
{
    CountingAlloc alloc;
    Parsed p("v=0\no=u 1 1 IN IP4 a\ns=x\nm=audio 0 RTP/AVP 0\na=x:y\nm=audio 1 RTP/AVP 0 %\n", alloc.get());
    EXPECT_EQ(p.msg(), nullptr);
    EXPECT_EQ(alloc.liveBlocks(), 0u);
}

// Parse, encode, parse again: the two messages are equal and the second
// encoding is the first.
void roundTrip(const std::string& text)
{
    Parsed first(text);
    ASSERT_NE(first.msg(), nullptr) << text << "\n" << first.error().message << " at " << first.error().line << ":"
                                    << first.error().column;
    // Only the re-encoded text is compared afterwards, never the input, because upper-case and
    // compact inputs are in the corpus.
    const std::string encoded = encode(first.msg());
    Parsed second(encoded);
    ASSERT_NE(second.msg(), nullptr) << encoded << "\n" << second.error().message;
    EXPECT_EQ(znSdpMsgEqual(first.msg(), second.msg()), 1) << text << "\n--\n" << encoded;
    EXPECT_EQ(encode(second.msg()), encoded);
}

TEST(SdpParse, RoundTripOfWrittenDescriptions)
{
    // The entries cover "$" and "-" ports, a nas media, ATM and TN connections, r= and z= with
    // unit suffixes, and upper-case field letters.
    const char* corpus[] = {
        "v=0\no=- 0 0 IN IP4 10.0.0.1\ns=-\nc=IN IP4 10.0.0.1\nt=0 0\nm=audio 5004 RTP/AVP 0 8 18\n"
        "a=rtpmap:0 PCMU/8000\na=rtpmap:18 G729/8000\na=fmtp:18 annexb=no\na=ptime:20\na=sendrecv\n",
        "v=0\nc=IN IP4 $\nm=audio $ RTP/AVP 0\n",
        "v=0\nc=IN IP4 124.124.124.222\nm=image 2222 udptl t38\na=T38FaxVersion:0\n",
        "v=0\no=user 1A2B 7 IN IP6 ::1\ns=x\ni=info\nu=http://a/b\ne=a@b.c(Al)\np=+49 30 1234(B)\n"
        "c=IN IP6 ::1\nb=CT:128\nt=3034423619 3042462419\nr=604800 3600 0 90000\nr=7D 1H 0 25s\n"
        "z=2882844526 -1h 2898848070 0\nk=base64:AbC=\na=recvonly\nm=audio - RTP/AVP 0\ni=x\n"
        "c=IN IP4 224.2.1.1/16\nb=AS:1\nk=prompt\na=rtpmap:96 telephone-event/8000\nm=nas/radius\n",
        "v=0\nc=ATM NSAP $\nm=audio VPCI-1/VCI-2/CID-3 AAL2/ITU 8 0\nm=data 0 LOCAL x\n",
        "v=0\nc=TN RFC2543 +1-201-555-0100\nm=control 9 TCP/X 1\nk=pgp:x y\n",
        "V=0\nO=a 1 1 in ip4 host\nS=x\nC=in ip4 h\nT=0 0\nA=SENDRECV\nM=AUDIO 0 rtp/avp 0\n",
    };
    for (const char* text : corpus) {
        roundTrip(text);
    }
}

// The SDP pieces of every Local and Remote body in an H.248 message, cut as the
// H.248 reader does: surrounding white space dropped, one LF appended, "v=0"
// put in front when missing, a new piece at every "v=" after the first
// character.
std::vector<std::string> sdpPieces(const std::string& message)
{
    // For example a body "  c=IN IP4 h\n" becomes "v=0\nc=IN IP4 h\n", while "v=0\ns=x\nv=0\n"
    // yields two pieces, one for each "v=".
    std::vector<std::string> pieces;
    const char* openers[] = {"Local {", "Remote {", "L{", "R{", "Local{", "Remote{"};
    for (const char* opener : openers) {
        for (size_t at = message.find(opener); at != std::string::npos; at = message.find(opener, at + 1)) {
            // A match right after a letter is skipped, so an opener that ends a longer word is not
            // taken.
            if (at > 0 && std::isalpha(static_cast<unsigned char>(message[at - 1]))) {
                continue;
            }
            const size_t begin = at + std::strlen(opener);
            // The body runs to the first closing brace after the opener.
            const size_t end = message.find('}', begin);
            std::string body = message.substr(begin, end - begin);
            body.erase(body.find_last_not_of(" \t\r\n") + 1);
            body.erase(0, body.find_first_not_of(" \t\r\n"));
            if (body.empty()) {
                continue;
            }
            body += "\n";
            if (body[0] != 'v') {
                body = "v=0\n" + body;
            }
            size_t start = 0;
            // The search starts at 1 so the leading "v=" does not yield an empty first piece.
            for (size_t cut = body.find("v=", 1); cut != std::string::npos; cut = body.find("v=", cut + 1)) {
                pieces.push_back(body.substr(start, cut - start));
                start = cut;
            }
            pieces.push_back(body.substr(start));
        }
    }
    return pieces;
}

TEST(SdpParse, RoundTripOfTheH248Corpus)
{
    // Both the pretty and the compact form of every .txt file are read; the test is skipped when
    // the directory is absent.
    const std::string root = std::string(ZN_SHARED_DIR) + "/corpus/h248-v1/";
    int found = 0;
    for (const char* form : {"pretty", "compact"}) {
        DIR* dir = opendir((root + form).c_str());
        if (dir == nullptr) {
            GTEST_SKIP() << "the shared H.248 corpus is not at " << root;
        }
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".txt") != 0) {
                continue;
            }
            for (const std::string& piece : sdpPieces(zntest::readWholeFile(root + form + "/" + name))) {
                ++found;
                // Pieces holding "a=a=" must fail with the same message as the Diagnostics case
                // instead of round-tripping.
                if (piece.find("a=a=") != std::string::npos) {
                    // An attribute name cannot hold "=": this published body is refused.
                    Parsed p(piece);
                    EXPECT_EQ(p.msg(), nullptr) << name;
                    EXPECT_STREQ(p.error().message, "Unexpected '='") << name;
                    continue;
                }
                SCOPED_TRACE(std::string(form) + "/" + name);
                roundTrip(piece);
            }
        }
        closedir(dir);
    }
    // The minimum count keeps an empty or mismatched corpus from passing with nothing checked.
    EXPECT_GE(found, 18);
}

// Listener callback: the context pointer is the test's vector, and each record's mask and text are
// appended to it.
void keepRecord(const ZnLogRecord* record, void* texts)
{
    static_cast<std::vector<std::pair<uint32_t, std::string>>*>(texts)->emplace_back(record->mask, record->text);
}

// A private log with every mask bit set is installed as the default around two parses, then the
// previous default is restored before the log is destructed.
TEST(SdpParseLog, AFailedParseWritesItsReportToTheDefaultLogUnderError)
{
    std::vector<std::pair<uint32_t, std::string>> records;
    ZnLog log;
    znLogConstruct(&log);
    znLogSetMask(&log, 0xFFFFFFFF);
    ZnLogListener listener;
    znLogListenerConstruct(&listener, 0xFFFFFFFF, keepRecord, &records);
    znLogAddListener(&log, &listener);
    ZnLog* previous = znLogDefault();
    znLogSetDefault(&log);

    ZnSdpMsg msg;
    uint32_t consumed = 0;
    int32_t status = 0;
    EXPECT_EQ(znSdpMsgConstructParse(&msg, "v=0\nx=1\n", &consumed, &status), nullptr);
    ZnSdpMsg good;
    ASSERT_NE(znSdpMsgConstructParse(&good, "v=0\n", &consumed, &status), nullptr);
    znSdpMsgDestruct(&good);

    znLogSetDefault(previous);
    znLogRemoveListener(&log, &listener);
    znLogDestruct(&log);
    // The successful second parse must add nothing, so exactly one record is expected.
    ASSERT_EQ(records.size(), 1u) << "only the failed parse logs";
    EXPECT_EQ(records[0].first, ZN_LOG_ERROR);
    EXPECT_EQ(records[0].second.rfind("SDP Parser Error : ", 0), 0u) << records[0].second;
    EXPECT_NE(records[0].second.find("line 2, column"), std::string::npos) << records[0].second;
}

} // namespace
