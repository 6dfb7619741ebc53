/*
 * Checks how the Media, Modem and Mux descriptor writers render in compact and long form. Each
 * test builds descriptors through their construct and setter calls and compares the text that
 * encodeIn returns, where a failed stream shows as "<state N>". The stream-wrap switch is
 * process-wide, so each test that turns it on sets it back to 0, or later expectations without the
 * ST wrapper would break.
 */
#include <gtest/gtest.h>

#include "encoder_test_support.h"
#include "megaco/common/parser/znmegacoencoderdescriptors.h"
#include "megaco/common/parser/znmegacoencodermedia.h"

namespace {

// Adds one Local body to the stream, holding a single attribute with an empty value; each call
// makes its own SDP message, which is why every body in the expected text restarts with "v=0".
void addLocal(ZnMegacoStreamDescriptor* stream, const char* attribute)
{
    ZnSdpMsg msg;
    znSdpMsgConstruct(&msg);
    znSdpMsgAddAttribute(&msg, attribute, "");
    znMegacoStreamDescriptorAddLocal(stream, &msg);
    znSdpMsgDestruct(&msg);
}

// Encodes d alone under the encoder scope in the given form: compact is 1 for the abbreviated
// tokens and 0 for the long names.
std::string media(const ZnMegacoMediaDescriptor* d, uint32_t compact)
{
    return encodeIn(compact, [&](ZnTextStream* ts) { znMegacoEncodeMediaDescriptor(ts, d); });
}

TEST(EncoderMedia, LocalBodiesEscapeTheClosingBrace)
{
    ZnMegacoMediaDescriptor d;
    znMegacoMediaDescriptorConstruct(&d);
    ZnMegacoStreamDescriptor s;
    znMegacoStreamDescriptorConstruct(&s, 1);
    addLocal(&s, "x-{a}");
    addLocal(&s, "b}}");
    // An empty Remote is still written, as an R block holding only a line break.
    znMegacoStreamDescriptorSetRemoteEmpty(&s);
    znMegacoMediaDescriptorAddStream(&d, &s);
    znMegacoStreamDescriptorDestruct(&s);
    // Only closing braces inside a Local body get a backslash, since an unescaped '}' would read
    // as the end of the L block: "x-{a}" becomes "x-{a\}" and "b}}" becomes "b\}\}".
    EXPECT_EQ(media(&d, 1), "M{L{\nv=0\r\na=x-{a\\}\r\nv=0\r\na=b\\}\\}\r\n},R{\n}}");
    // The long form closes Media on a new line after three tabs, even when the descriptor is
    // encoded on its own.
    EXPECT_EQ(media(&d, 0), "Media{\nLocal{\nv=0\r\na=x-{a\\}\r\nv=0\r\na=b\\}\\}\r\n}, Remote{\n}\n\t\t\t}");
    znMegacoMediaDescriptorDestruct(&d);
}

TEST(EncoderMedia, StreamWrapFollowsTheFlagUnlessTheStreamsNeedIt)
{
    ZnMegacoMediaDescriptor d;
    znMegacoMediaDescriptorConstruct(&d);
    ZnMegacoStreamDescriptor s;
    znMegacoStreamDescriptorConstruct(&s, 1);
    znMegacoStreamDescriptorSetMode(&s, ZN_MEGACOSTREAMMODE_RECVONLY);
    znMegacoStreamDescriptorSetReserveValue(&s, 1);
    znMegacoStreamDescriptorSetReserveGroup(&s, 1);
    znMegacoMediaDescriptorAddStream(&d, &s);
    znMegacoStreamDescriptorDestruct(&s);
    // With the wrap flag off and a single stream of id 1, the stream's content goes straight into
    // M with no ST=1 wrapper.
    EXPECT_EQ(media(&d, 1), "M{O{MO=RC,RV=ON,RG=ON}}");
    znMegacoEncoderSetStreamWrap(1);
    // Turning the flag on wraps the same single stream as ST=1.
    EXPECT_EQ(media(&d, 1), "M{ST=1{O{MO=RC,RV=ON,RG=ON}}}");
    EXPECT_EQ(media(&d, 0), "Media{\nStream=1{LocalControl{Mode=ReceiveOnly, ReservedValue=ON, ReservedGroup=ON}}"
                            "\n\t\t\t}");
    znMegacoEncoderSetStreamWrap(0);

    // A second stream cannot be told apart from the first without its id.
    znMegacoStreamDescriptorConstruct(&s, 2);
    znMegacoStreamDescriptorSetMode(&s, ZN_MEGACOSTREAMMODE_LOOPBACK);
    znMegacoMediaDescriptorAddStream(&d, &s);
    znMegacoStreamDescriptorDestruct(&s);
    // With two streams the ST wrapper appears although the flag is back at 0; streams are joined
    // by "," in compact form and by ",\n" in long form.
    EXPECT_EQ(media(&d, 1), "M{ST=1{O{MO=RC,RV=ON,RG=ON}},ST=2{O{MO=LB}}}");
    EXPECT_EQ(media(&d, 0), "Media{\nStream=1{LocalControl{Mode=ReceiveOnly, ReservedValue=ON, ReservedGroup=ON}},\n"
                            "Stream=2{LocalControl{Mode=Loopback}}\n\t\t\t}");
    znMegacoMediaDescriptorDestruct(&d);

    znMegacoMediaDescriptorConstruct(&d);
    znMegacoStreamDescriptorConstruct(&s, 3);
    znMegacoStreamDescriptorSetMode(&s, ZN_MEGACOSTREAMMODE_INACTIVE);
    znMegacoMediaDescriptorAddStream(&d, &s);
    znMegacoStreamDescriptorDestruct(&s);
    // A lone stream whose id is not 1 is wrapped with the flag off too, as ST=3.
    EXPECT_EQ(media(&d, 1), "M{ST=3{O{MO=IN}}}");
    znMegacoMediaDescriptorDestruct(&d);
}

TEST(EncoderMedia, TerminationStateAndUnsetStreams)
{
    ZnMegacoMediaDescriptor d;
    znMegacoMediaDescriptorConstruct(&d);
    // A media descriptor with nothing set is written as the bare token M, with no braces.
    EXPECT_EQ(media(&d, 1), "M");
    ZnMegacoStreamDescriptor s;
    znMegacoStreamDescriptorConstruct(&s, 1);
    znMegacoMediaDescriptorAddStream(&d, &s); // not set: left out
    znMegacoStreamDescriptorDestruct(&s);
    ZnMegacoTerminationStateDescriptor state;
    znMegacoTerminationStateDescriptorConstruct(&state);
    znMegacoTerminationStateDescriptorSetServiceState(&state, 1);
    znMegacoTerminationStateDescriptorSetEventBufferControl(&state, 1);
    znMegacoMediaDescriptorSetTerminationState(&d, &state);
    // Service state 1 prints as SI=OS and event buffer control 1 as BF=SP; the unset stream added
    // above contributes nothing.
    EXPECT_EQ(media(&d, 1), "M{TS{SI=OS,BF=SP}}");
    EXPECT_EQ(media(&d, 0), "Media{\nTerminationState{ServiceStates=OutOfService, Buffer=LockStep}\n\t\t\t}");
    znMegacoTerminationStateDescriptorSetServiceState(&state, 2);
    znMegacoTerminationStateDescriptorSetEventBufferControl(&state, 0);
    znMegacoMediaDescriptorSetTerminationState(&d, &state);
    // With buffer control 0 the BF entry is dropped rather than written with another value, and
    // service state 2 prints as TE.
    EXPECT_EQ(media(&d, 1), "M{TS{SI=TE}}");
    znMegacoTerminationStateDescriptorSetServiceState(&state, 3);
    znMegacoMediaDescriptorSetTerminationState(&d, &state);
    // Service state 3 has no text, so the writer fails the stream with state 1 and the helper
    // returns the marker instead of partial output.
    EXPECT_EQ(media(&d, 1), "<state 1>");
    znMegacoTerminationStateDescriptorDestruct(&state);
    znMegacoMediaDescriptorDestruct(&d);
}

TEST(EncoderMedia, ModemAndMux)
{
    ZnMegacoModemDescriptor modem;
    znMegacoModemDescriptorConstruct(&modem);
    auto writeModem = [&](ZnTextStream* ts) { znMegacoEncodeModemDescriptor(ts, &modem); };
    // A modem with no types or parameters is just MD, with neither list nor braces.
    EXPECT_EQ(encodeCompact(writeModem), "MD");
    znMegacoModemDescriptorAddType(&modem, 4);
    // One type gives the =V18 form; the bracketed list appears once there is more than one entry.
    EXPECT_EQ(encodeCompact(writeModem), "MD=V18");
    // Types are bit flags, so OR-ing two adds both; the expected list puts the standard types
    // before the other type X-fast.
    znMegacoModemDescriptorAddType(&modem, 64 | 256);
    znMegacoModemDescriptorAddOtherType(&modem, "X-fast");
    ZnMegacoParameterValue v;
    znMegacoParameterValueConstruct(&v, "on");
    znMegacoModemDescriptorSetParameter(&modem, "ec", &v);
    znMegacoParameterValueDestruct(&v);
    EXPECT_EQ(encodeCompact(writeModem), "MD[V18,V90,SN,X-fast]{ec=on}");
    // The long form spells SN as SynchISDN and puts a space after each comma.
    EXPECT_EQ(encodeLong(writeModem), "Modem[V18, V90, SynchISDN, X-fast]{ec=on}");
    znMegacoModemDescriptorDestruct(&modem);

    ZnMegacoMuxDescriptor mux;
    znMegacoMuxDescriptorConstruct(&mux, ZN_MEGACOMUXTYPE_H223);
    auto writeMux = [&](ZnTextStream* ts) { znMegacoEncodeMuxDescriptor(ts, &mux); };
    // With no termination ids the mux is written as the bare keyword, without its type.
    EXPECT_EQ(encodeLong(writeMux), "Mux");
    ZnMegacoTerminationId t;
    znMegacoTerminationIdConstruct(&t, "t1");
    znMegacoMuxDescriptorAddTerminationId(&mux, &t);
    // Adding the same id twice keeps both entries, as the {t1,t1} list shows.
    znMegacoMuxDescriptorAddTerminationId(&mux, &t);
    EXPECT_EQ(encodeCompact(writeMux), "MX=H223{t1,t1}");
    znMegacoMuxDescriptorDestruct(&mux);
    // An extension mux type is written as its own text in place of the enumerated name.
    znMegacoMuxDescriptorConstructOther(&mux, "X-mux");
    znMegacoMuxDescriptorAddTerminationId(&mux, &t);
    EXPECT_EQ(encodeLong(writeMux), "Mux=X-mux{t1}");
    znMegacoMuxDescriptorDestruct(&mux);
    znMegacoTerminationIdDestruct(&t);
}

} // namespace
