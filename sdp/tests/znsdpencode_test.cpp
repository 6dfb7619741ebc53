/*
 * Builds messages through the model's setters and compares the encoder's text with the expected
 * SDP, one case per group of line forms. It also checks that texts with line breaks are refused
 * and that encoding into a buffer reports overflow. The expected texts pin the order in which
 * lines come out: o, s, i, u, e, p. They also pin b, t with its r lines, z and k; then k, the
 * attributes, the rtpmaps and the send mode; and, under each m line, its i, b, k, a and send mode.
 */
#include "sdp/znsdpencode.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "testing/counting_alloc.h"

namespace {

// Returns the encoded text, or "" when the encoder refuses. When ok is given, it receives the
// encoder's result.
std::string encode(const ZnSdpMsg* msg, int* ok = nullptr)
{
    ZnTextStream ts;
    znTextStreamConstruct(&ts, 64, &znDefaultAlloc);
    const int result = znSdpMsgEncode(msg, &ts);
    if (ok != nullptr) {
        *ok = result;
    }
    std::string text = result ? std::string(znTextStreamGetBuffer(&ts), znTextStreamGetLength(&ts)) : "";
    if (result) {
        // The stream keeps a NUL after its length, so its buffer can be read as a C string.
        EXPECT_EQ(znTextStreamGetBuffer(&ts)[znTextStreamGetLength(&ts)], '\0');
    }
    znTextStreamDestruct(&ts);
    return text;
}

struct EncodeCase {
    const char* name;
    std::function<void(ZnSdpMsg*)> build;
    const char* expected;
};

TEST(SdpEncode, WritesEveryLineForm)
{
    const EncodeCase cases[] = {
        {"version only", [](ZnSdpMsg*) {}, "v=0\r\n"},
        {"origin and session lines",
         [](ZnSdpMsg* m) {
             znSdpMsgSetOrigin(m, "jdoe", 4, "2890844526", 10, "2890842807", 10, 101, 108, "10.47.16.5", 10);
             znSdpMsgSetSessionName(m, "SDP Seminar", 11);
             znSdpCommonFieldsSetInformation(&m->common, "A Seminar", 9);
             znSdpMsgSetUri(m, "http://www.example.com/s.pdf", 28);
             znSdpMsgAddEmail(m, "j.doe@example.com", 17, "Jane Doe", 8);
             // An empty name leaves out the parentheses; a non-empty one follows the address as
             // "(name)", and phones behave the same way.
             znSdpMsgAddEmail(m, "k@example.com", 13, "", 0);
             znSdpMsgAddPhone(m, "+1 617 555-6011", 15, "", 0);
             znSdpMsgAddPhone(m, "+44 1234", 8, "Bob", 3);
         },
         "v=0\r\no=jdoe 2890844526 2890842807 IN IP4 10.47.16.5\r\ns=SDP Seminar\r\ni=A Seminar\r\n"
         "u=http://www.example.com/s.pdf\r\ne=j.doe@example.com(Jane Doe)\r\ne=k@example.com\r\n"
         "p=+1 617 555-6011\r\np=+44 1234(Bob)\r\n"},
        {"other origin types",
         [](ZnSdpMsg* m) {
             // Codes 0 have no table text, and the other-type texts set next are written in their
             // place.
             ZnSdpOrigin* o = znSdpMsgSetOrigin(m, "u", 1, "1", 1, "2", 1, 0, 0, "a", 1);
             znSdpOriginSetOtherNetType(o, "XN");
             znSdpOriginSetOtherAddrType(o, "XA");
         },
         "v=0\r\no=u 1 2 XN XA a\r\n"},
        {"connection forms",
         [](ZnSdpMsg* m) {
             ZnSdpConnection* c = znSdpMsgSetConnection(m, 101, 108, "224.2.1.1");
             // TTL and address count are appended as "/127/3". Without a TTL, as for the TN
             // connection below, the count of 3 is not written.
             c->ttl = 127;
             c->numOfAddresses = 3;
             // A port of 0 with no formats still writes the m line, ending after the protocol.
             ZnSdpMediaDescr* d = znSdpMsgAddMediaDescr(m, 116, 0, 123);
             ZnSdpConnection* mc = znSdpCommonFieldsSetConnection(&d->common, 101, 108, "224.2.1.2", 9, m->allocator);
             mc->ttl = 127;
             ZnSdpMediaDescr* e = znSdpMsgAddMediaDescr(m, 116, 0, 123);
             ZnSdpConnection* ec = znSdpCommonFieldsSetConnection(&e->common, 105, 115, "+1234", 5, m->allocator);
             ec->numOfAddresses = 3;
         },
         "v=0\r\nc=IN IP4 224.2.1.1/127/3\r\nm=audio 0 RTP/AVP\r\nc=IN IP4 224.2.1.2/127\r\n"
         "m=audio 0 RTP/AVP\r\nc=TN RFC2543 +1234\r\n"},
        {"bandwidth, times, zones and key",
         [](ZnSdpMsg* m) {
             znSdpMsgSetBandwidth(m, "AS", 64);
             ZnSdpSessionTime* t = znSdpMsgAddSessionTime(m, 3034423619u, 3042462419u);
             // Units 141 and 142 are written as the table letters d and h. Offsets in unit 144 are
             // written bare, so 0 becomes "0" and 25 in unit 142 becomes "25h".
             ZnSdpRepeatInterval* r = znSdpSessionTimeAddRepeatInterval(t, 7, 141, 1, 142);
             znSdpRepeatIntervalAddOffset(r, 0, 144);
             znSdpRepeatIntervalAddOffset(r, 25, 142);
             znSdpMsgAddSessionTime(m, 0, 0);
             // Both adjustments share one z line: the -3600 offset in unit 144 is written bare,
             // and 1 in unit 142 as "1h".
             znSdpMsgAddZoneAdjustment(m, 2882844526u, -3600, 144);
             znSdpMsgAddZoneAdjustment(m, 2898848070u, 1, 142);
             // Key method 137 with empty data is written as "clear" with no colon.
             znSdpMsgSetKey(m, 137, "");
         },
         "v=0\r\nb=AS:64\r\nt=3034423619 3042462419\r\nr=7d 1h 0 25h\r\nt=0 0\r\n"
         "z=2882844526 -3600 2898848070 1h\r\nk=clear\r\n"},
        {"attributes, rtpmaps and send mode",
         [](ZnSdpMsg* m) {
             znSdpMsgSetKey(m, 139, "http://k");
             // An attribute with an empty value is written without a colon.
             znSdpMsgAddAttribute(m, "recvonly-x", "");
             znSdpMsgAddAttribute(m, "fmtp", "PCMU VAD=X-NNVAD");
             ZnSdpRtpMap* r = znSdpMsgAddRtpMap(m, 97, "L16", 8000);
             znSdpRtpMapSetEncodingParameters(r, "2");
             znSdpMsgAddRtpMap(m, 8, "PCMA", 8000);
             // The send mode is written as its own a line, after all attributes and rtpmaps.
             m->common.sendMode = 146;
         },
         "v=0\r\nk=uri:http://k\r\na=recvonly-x\r\na=fmtp:PCMU VAD=X-NNVAD\r\na=rtpmap:97 L16/8000/2\r\n"
         "a=rtpmap:8 PCMA/8000\r\na=recvonly\r\n"},
        {"media forms",
         [](ZnSdpMsg* m) {
             // Port -1 is written as "$", and port -3 below as "-". A port count of 2 turns 5004
             // into "5004/2".
             ZnSdpMediaDescr* a = znSdpMsgAddMediaDescr(m, 116, -1, 123);
             znSdpMediaDescrAddFormat(a, "0");
             znSdpMediaDescrAddFormat(a, "8");
             znSdpCommonFieldsSetInformation(&a->common, "voice", 5);
             znSdpCommonFieldsSetBandwidth(&a->common, "AS", 2, 80, m->allocator);
             znSdpCommonFieldsSetKey(&a->common, 140, "", 0, m->allocator);
             znSdpMediaDescrAddAttribute(a, "ptime", 5, "20", 2);
             a->common.sendMode = 147;
             ZnSdpMediaDescr* b = znSdpMsgAddMediaDescr(m, 121, 5004, 125);
             b->numOfPorts = 2;
             // The payload number 80000 appears as the format "t38".
             znSdpMediaDescrAddPayloadNumber(b, 80000);
             ZnSdpMediaDescr* c = znSdpMsgAddMediaDescr(m, 116, -3, 0);
             znSdpMediaDescrSetOtherMediaType(c, "text");
             znSdpMediaDescrSetOtherProtocol(c, "RTP/SAVP");
             znSdpMediaDescrAddFormat(c, "x");
             ZnSdpMediaDescr* d = znSdpMsgAddAtmMediaDescr(m, 116, 131);
             // An ATM description writes its VC ids as TYPE-value pairs joined by "/" where the
             // port would stand.
             znSdpMediaDescrAddVcId(d, 148, "0x1F", 4);
             znSdpMediaDescrAddVcId(d, 149, "5", 1);
             znSdpMediaDescrAddFormat(d, "8");
             // A nas description without text writes "nas/none". With text, it writes "nas/" and
             // the text, and its port count of 2 is not written.
             znSdpMsgAddMediaDescr(m, 117, -2, 0);
             ZnSdpMediaDescr* f = znSdpMsgAddMediaDescr(m, 117, 5, 0);
             znSdpMediaDescrSetNasText(f, "radius");
             f->numOfPorts = 2;
             // Protocol 136 is written as its table text "H323c-", with no formats.
             znSdpMsgAddMediaDescr(m, 118, 9, 136);
         },
         "v=0\r\nm=audio $ RTP/AVP 0 8\r\ni=voice\r\nb=AS:80\r\nk=prompt\r\na=ptime:20\r\na=sendrecv\r\n"
         "m=image 5004/2 udp t38\r\nm=text - RTP/SAVP x\r\nm=audio VCCI-0x1F/CID-5 AAL2/ITU 8\r\n"
         "m=nas/none\r\nm=nas/radius\r\nm=video 9 H323c-\r\n"},
    };
    for (const EncodeCase& c : cases) {
        CountingAlloc alloc;
        ZnSdpMsg msg;
        // Each case gets its own counting allocator and message.
        znSdpMsgConstructA(&msg, alloc.get());
        c.build(&msg);
        EXPECT_EQ(encode(&msg), c.expected) << c.name;
        znSdpMsgDestruct(&msg);
    }
}

TEST(SdpEncode, RefusesLineBreaksInTexts)
{
    // A line feed, a carriage return or both in a text would start a new SDP line, and each one
    // makes the encoder return 0.
    const char* bad[] = {"x\r\ny=1", "x\ny", "x\r"};
    for (const char* text : bad) {
        ZnSdpMsg msg;
        znSdpMsgConstruct(&msg);
        znSdpMsgAddAttribute(&msg, "tool", text);
        int ok = 1;
        encode(&msg, &ok);
        EXPECT_EQ(ok, 0) << text;
        znSdpMsgDestruct(&msg);
    }
}

TEST(SdpEncode, IntoABuffer)
{
    ZnSdpMsg msg;
    znSdpMsgConstruct(&msg);
    znSdpMsgSetSessionName(&msg, "x", 1);
    char buffer[32];
    // The state is set to 1 first so the test can see the encoder write 0 on success.
    int32_t state = 1;
    char* end = znSdpMsgEncodeToBuffer(&msg, buffer, sizeof buffer, &state);
    EXPECT_EQ(state, 0);
    // The returned pointer marks the end of the text, where a NUL is written.
    EXPECT_EQ(std::string(buffer, end), "v=0\r\ns=x\r\n");
    EXPECT_EQ(*end, '\0');
    // Six bytes cannot hold the ten characters of "v=0\r\ns=x\r\n", so the state becomes -1.
    char small[6];
    znSdpMsgEncodeToBuffer(&msg, small, sizeof small, &state);
    EXPECT_EQ(state, -1);
    znSdpMsgDestruct(&msg);
}

} // namespace
