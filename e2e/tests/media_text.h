#ifndef ZN_E2E_TESTS_MEDIA_TEXT_H
#define ZN_E2E_TESTS_MEDIA_TEXT_H

#include <string>
#include <vector>

// The H.248 text of a call's media as the end-to-end tests give it to the
// controller (line breaks of SDP escaped, as its command line takes them).
namespace media_text {

// A far end's address.
inline const std::string kFarEndAddress = "127.0.0.3";

// The configuration's media section codecs: PCMU and PCMA enabled, G.729
// configured but disabled.
inline const std::string kCodecs =
    "<codecs><codec><name>PCMU</name><payload_type>0</payload_type><status>1</status></codec>"
    "<codec><name>PCMA</name><payload_type>8</payload_type><status>1</status></codec>"
    "<codec><name>G729</name><payload_type>18</payload_type><status>0</status></codec></codecs>";

// telephone-event at 96 with its events, as an offer's attributes.
inline const std::vector<std::string> kEvent96 = {"rtpmap:96 telephone-event/8000", "fmtp:96 0-15"};

// An SDP body: "m=audio PORT RTP/AVP FORMATS" on the address, with any
// attribute lines ("rtpmap:96 telephone-event/8000").
inline std::string body(const std::string& address, const std::string& port, const std::string& formats,
                        const std::vector<std::string>& attributes = {})
{
    std::string text = "\\nv=0\\nc=IN IP4 " + address + "\\nm=audio " + port + " RTP/AVP " + formats + "\\n";
    for (const std::string& a : attributes) {
        text += "a=" + a + "\\n";
    }
    return text;
}

// A Local offer on the gateway's choice of address and port.
inline std::string local(const std::string& formats, const std::vector<std::string>& attributes = {})
{
    return "Local { " + body("$", "$", formats, attributes) + "}";
}

// The far end's Remote on kFarEndAddress.
inline std::string remote(const std::string& formats, const std::vector<std::string>& attributes = {},
                          const std::string& port = "7000")
{
    return "Remote { " + body(kFarEndAddress, port, formats, attributes) + "}";
}

inline std::string mode(const std::string& name)
{
    return "LocalControl { Mode = " + name + " }";
}

// A Media descriptor of stream 1 with these parts (a mode, a Local, a
// Remote), in order.
inline std::string stream(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return "Media { Stream = 1 { " + text + " } }";
}

} // namespace media_text

#endif
