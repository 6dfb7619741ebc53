/*
 * Checks that a controller's Modify applies values written as defaults to the line (InService,
 * Buffer Off, a bare Events or EventBuffer, reservations Off) and leaves omitted ones as they
 * were. Each test connects the gateway, sends Modify commands through the fixture's modify() and
 * requires replied() to accept each reply. It then reads the termination's fields through
 * GivenFlow's accessors. The service test also raises an al/of event and waits on notify(), where
 * an empty result means the gateway sent no Notify within the bound.
 */
#include "termmgr/tests/client_s1/events_testkit.h"

// What the controller writes with a default value (InService, Buffer Off, a
// bare Events or EventBuffer, reservations Off) is carried out on the line;
// what it leaves out is left as it was.

namespace {

// True only when the reply names the Modify of exactly this termination and contains no "rror",
// which catches both Error and error; the word boundary keeps line/1 from also matching line/10.
bool replied(const std::string& text, const std::string& term)
{
    return std::regex_search(text, std::regex("(MF|Modify)\\s*=\\s*" + term + "\\b")) &&
           text.find("rror") == std::string::npos;
}

// Always reports success; the reservation test registers it as both the create and the modify
// media callback of the line class.
int acceptMedia(ZnMdmTerm*, ZnMdmMediaStream*, ZnMdmMediaStreamInfo*, ZnMdmError*)
{
    return 1;
}

} // namespace

class GivenFlow : public EventFlow {
protected:
    // Reads the atomic flag without the line's lock; the accessors below hold line(index)->lock
    // while they read fields a command may be changing.
    uint32_t outOfService(int index) { return line(index)->outOfService.load(); }
    uint32_t bufferControl(int index)
    {
        ZnMutexLock lock(&line(index)->lock);
        return line(index)->eventBufferControl;
    }
    uint32_t requestedEvents(int index)
    {
        ZnMutexLock lock(&line(index)->lock);
        return znMegacoEventsDescriptorGetNumEvents(&line(index)->events);
    }
    uint32_t bufferedEvents(int index)
    {
        ZnMutexLock lock(&line(index)->lock);
        return znMegacoEventBufferDescriptorGetNumEvents(&line(index)->eventBufferDescriptor);
    }
    // Returns the stream's reserve value and reserve group; {99, 99} when the line has no such
    // stream, a pair no expected 0 or 1 matches, so a missing stream fails the comparison.
    std::pair<uint32_t, uint32_t> reserve(int index, uint32_t stream)
    {
        ZnMutexLock lock(&line(index)->lock);
        const ZnMdmMediaStream* s = znMegacoTermGetStream(line(index), stream);
        if (s == nullptr) {
            return {99, 99};
        }
        return {znMegacoStreamDescriptorGetReserveValue(s->descriptor),
                znMegacoStreamDescriptorGetReserveGroup(s->descriptor)};
    }
};

TEST_F(GivenFlow, InServiceFromTheControllerPutsAnOutOfServiceLineBack)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Events = 1 { al/of }"), "line/1"));
    ASSERT_TRUE(replied(modify("line/1", "Media { TerminationState { ServiceStates = OutOfService } }"), "line/1"));
    EXPECT_EQ(outOfService(0), 1u);
    EXPECT_EQ(g_tavgw_port_service[0].service_state, static_cast<uint32_t>(TAVGW_SERVICE_STATE_OUT));
    event(0, "al", "of");
    // Waits only 500 ms; an empty string means no Notify arrived in that time.
    EXPECT_EQ(notify(500), "") << "an out-of-service line reports nothing";

    // A TerminationState that does not name the service state leaves it.
    ASSERT_TRUE(replied(modify("line/1", "Media { TerminationState { Buffer = Off } }"), "line/1"));
    EXPECT_EQ(outOfService(0), 1u);
    EXPECT_EQ(g_tavgw_port_service[0].service_state, static_cast<uint32_t>(TAVGW_SERVICE_STATE_OUT));

    ASSERT_TRUE(replied(modify("line/1", "Media { TerminationState { ServiceStates = InService } }"), "line/1"));
    EXPECT_EQ(outOfService(0), 0u);
    EXPECT_EQ(g_tavgw_port_service[0].service_state, static_cast<uint32_t>(TAVGW_SERVICE_IN));
    event(0, "al", "of");
    const std::string n = notify();
    EXPECT_NE(n.find("al/of"), std::string::npos) << n;
}

TEST_F(GivenFlow, BufferControlOffIsAppliedAndKeptWhenNotGiven)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Media { TerminationState { Buffer = LockStep } }"), "line/1"));
    EXPECT_EQ(bufferControl(0), static_cast<uint32_t>(ZN_MEGACO_EVENT_BUFFER_LOCKSTEP));
    ASSERT_TRUE(replied(modify("line/1", "Media { TerminationState { ServiceStates = InService } }"), "line/1"));
    EXPECT_EQ(bufferControl(0), static_cast<uint32_t>(ZN_MEGACO_EVENT_BUFFER_LOCKSTEP))
        << "a descriptor without Buffer leaves the control";
    ASSERT_TRUE(replied(modify("line/1", "Media { TerminationState { Buffer = Off } }"), "line/1"));
    EXPECT_EQ(bufferControl(0), static_cast<uint32_t>(ZN_MEGACO_EVENT_BUFFER_OFF));
}

TEST_F(GivenFlow, BareEventsClearTheLinesEvents)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Events = 2 { al/of, al/on }"), "line/1"));
    EXPECT_EQ(requestedEvents(0), 2u);
    // A bare Events descriptor names no events, so the requested count drops from 2 to 0.
    ASSERT_TRUE(replied(modify("line/1", "Events"), "line/1"));
    EXPECT_EQ(requestedEvents(0), 0u);
    event(0, "al", "of");
    EXPECT_EQ(notify(500), "") << "no event is requested any more";
}

TEST_F(GivenFlow, BareEventBufferEmptiesTheBufferAndAnAbsentOneKeepsIt)
{
    connect();
    // Two events buffered; the Events-only Modify that follows must leave the count at 2.
    ASSERT_TRUE(replied(modify("line/1", "EventBuffer { al/on, al/of }"), "line/1"));
    EXPECT_EQ(bufferedEvents(0), 2u);
    ASSERT_TRUE(replied(modify("line/1", "Events = 3 { al/of }"), "line/1"));
    EXPECT_EQ(bufferedEvents(0), 2u) << "a command without EventBuffer leaves it";
    ASSERT_TRUE(replied(modify("line/1", "EventBuffer"), "line/1"));
    EXPECT_EQ(bufferedEvents(0), 0u);
}

TEST_F(GivenFlow, ReservationsGivenAsOffAreApplied)
{
    // Both callbacks are set on the line class before connect(), so the Stream descriptor's Modify
    // runs with them in place.
    znMdmTermClassRegisterCreateMediaCB(lineClass_, acceptMedia);
    znMdmTermClassRegisterModifyMediaCB(lineClass_, acceptMedia);
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Media { Stream = 1 { LocalControl { Mode = SendReceive, "
                                         "ReservedValue = On, ReservedGroup = On } } }"),
                        "line/1"));
    EXPECT_EQ(reserve(0, 1), std::make_pair(1u, 1u));
    // Only ReservedValue is given here, and only the value is checked.
    ASSERT_TRUE(replied(modify("line/1", "Media { Stream = 1 { LocalControl { ReservedValue = Off } } }"), "line/1"));
    EXPECT_EQ(reserve(0, 1).first, 0u);
    ASSERT_TRUE(replied(modify("line/1", "Media { Stream = 1 { LocalControl { ReservedValue = On, "
                                         "ReservedGroup = Off } } }"),
                        "line/1"));
    // ReservedValue On and ReservedGroup Off give the pair {1, 0}.
    EXPECT_EQ(reserve(0, 1), std::make_pair(1u, 0u));
}
