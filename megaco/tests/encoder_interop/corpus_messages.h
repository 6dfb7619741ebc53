/*
 * Builds each message of the H.248 corpus from model objects so the tests can encode it in compact
 * or long form. A Message holds the header mId and an ordered list of bodies, and a builder fills
 * it through request, reply and ack. The free helpers construct commands and replies into a
 * Storage, and addAction or addActionReply then consume them into a transaction or a transaction
 * reply. encode writes the header and then every body in creation order. Each Builder pairs a
 * corpus name with its build function and with flags for which published form the output should
 * equal.
 */
#ifndef ZN_MEGACO_TESTS_ENCODER_INTEROP_CORPUS_MESSAGES_H
#define ZN_MEGACO_TESTS_ENCODER_INTEROP_CORPUS_MESSAGES_H

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "core/util/zntextstream.h"
#include "megaco/common/parser/znmegacoencoder.h"
#include "sdp/znsdpmsg.h"

// The messages of the shared H.248 corpus (a residential gateway call flow),
// built through the model API, one builder per message, for the encoder's
// conformance test and its benchmark. Each message keeps its model objects
// and encodes them on demand in either form.

namespace corpus {

// Owns one termination id for the length of a scope: it is built from the text on construction and
// destructed on exit, so helpers can pass &id to model calls without cleaning up by hand.
struct Tid {
    ZnMegacoTerminationId id;
    explicit Tid(const char* text) { znMegacoTerminationIdConstruct(&id, text); }
    ~Tid() { znMegacoTerminationIdDestruct(&id); }
};

// Owns one package/name item for a scope, in the same way as Tid.
struct Item {
    ZnMegacoPackageItem item;
    Item(const char* package, const char* name) { znMegacoPackageItemConstruct(&item, package, name); }
    ~Item() { znMegacoPackageItemDestruct(&item); }
};

// Sets one parameter on the list from text; the temporary item and value are both destroyed right
// after the set call returns.
inline void setParameter(ZnMegacoParameterList* list, const char* package, const char* name, const char* text)
{
    Item item(package, name);
    ZnMegacoParameterValue value;
    znMegacoParameterValueConstruct(&value, text);
    znMegacoParameterListSet(list, &item.item, &value);
    znMegacoParameterValueDestruct(&value);
}

// One SDP session of the corpus: c=IN IP4 address, m=audio port RTP/AVP
// format, then media attributes ("name:value" or a bare name).
struct Session {
    const char* address;
    int32_t port; // -1 writes "$"
    const char* format;
    // Each pair is a name and a value, and both go through strlen, so neither may be null.
    std::initializer_list<std::pair<const char*, const char*>> attributes;
};

// Builds an SDP message with a connection line and one audio media, which has one format and the
// attributes in list order. It adds that message as a Local or Remote descriptor depending on
// local, then destructs it, so each call contributes a separate session.
inline void addSession(ZnMegacoStreamDescriptor* stream, bool local, const Session& s)
{
    ZnSdpMsg msg;
    znSdpMsgConstruct(&msg);
    znSdpMsgSetConnection(&msg, znSdpKwIn, znSdpKwIp4, s.address);
    ZnSdpMediaDescr* media = znSdpMsgAddMediaDescr(&msg, znSdpKwAudio, s.port, znSdpKwRtpAvp);
    znSdpMediaDescrAddFormat(media, s.format);
    for (const auto& [name, value] : s.attributes) {
        znSdpMediaDescrAddAttribute(media, name, static_cast<uint32_t>(std::strlen(name)), value,
                                    static_cast<uint32_t>(std::strlen(value)));
    }
    if (local) {
        znMegacoStreamDescriptorAddLocal(stream, &msg);
    } else {
        znMegacoStreamDescriptorAddRemote(stream, &msg);
    }
    znSdpMsgDestruct(&msg);
}

struct Parameter {
    const char* package;
    const char* name;
    const char* value;
};

// Stream 1 with the LocalControl mode and properties and the sessions given.
inline void addStream(ZnMegacoMediaDescriptor* media, uint32_t mode, std::initializer_list<Parameter> properties,
                      std::initializer_list<Session> local, std::initializer_list<Session> remote)
{
    ZnMegacoStreamDescriptor stream;
    znMegacoStreamDescriptorConstruct(&stream, 1);
    // A mode of 0 leaves the stream's mode unset; any other value is cast straight to
    // ZnMegacoStreamMode.
    if (mode != 0) {
        znMegacoStreamDescriptorSetMode(&stream, static_cast<ZnMegacoStreamMode>(mode));
    }
    for (const Parameter& p : properties) {
        Item item(p.package, p.name);
        ZnMegacoParameterValue value;
        znMegacoParameterValueConstruct(&value, p.value);
        znMegacoStreamDescriptorSetLocalControlParameter(&stream, &item.item, &value);
        znMegacoParameterValueDestruct(&value);
    }
    // All local sessions are added before any remote one, and each group keeps its list order.
    for (const Session& s : local) {
        addSession(&stream, true, s);
    }
    for (const Session& s : remote) {
        addSession(&stream, false, s);
    }
    // The stream is handed to the media descriptor and then destructed; every call adds a stream
    // numbered 1.
    znMegacoMediaDescriptorAddStream(media, &stream);
    znMegacoStreamDescriptorDestruct(&stream);
}

// Returns a numbered context id by value; addAction and addActionReply take its address when they
// construct the action.
inline ZnMegacoContextId context(uint32_t id)
{
    ZnMegacoContextId c;
    znMegacoContextIdConstruct(&c, id);
    return c;
}

// Returns a context id of a special type rather than a number.
inline ZnMegacoContextId specialContext(ZnMegacoContextIdType type)
{
    ZnMegacoContextId c;
    znMegacoContextIdConstructSpecial(&c, type);
    return c;
}

// A message: the header mId and its bodies in order.
class Message {
public:
    // The mId is built from the address and port with an empty second argument; the destructor
    // releases it.
    Message(const char* address, uint32_t port)
    {
        znMegacoEntityAddressConstruct(&mId_, address, "", port);
    }
    // Each body has exactly one of its three pointers set, depending on whether request, reply or
    // ack created it. The same request, then reply, else ack test picks the matching destructor
    // here and the matching encoder in encode. The unique_ptrs free the memory afterwards.
    ~Message()
    {
        for (Body& b : bodies_) {
            if (b.request) {
                znMegacoTransactionDestruct(b.request.get());
            } else if (b.reply) {
                znMegacoTransactionReplyDestruct(b.reply.get());
            } else {
                znMegacoResponseAckDestruct(b.ack.get());
            }
        }
        znMegacoEntityAddressDestruct(&mId_);
    }
    // Copying is deleted because the destructor runs destruct calls on mId_ and on every body.
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    // Each body lives in its own heap object, so the pointer returned here stays valid when later
    // bodies make bodies_ grow. Callers fill the transaction through it after this call returns.
    ZnMegacoTransaction* request(uint32_t id)
    {
        Body& b = bodies_.emplace_back();
        b.request = std::make_unique<ZnMegacoTransaction>();
        znMegacoTransactionConstruct(b.request.get());
        znMegacoTransactionSetId(b.request.get(), id);
        return b.request.get();
    }
    ZnMegacoTransactionReply* reply(uint32_t id)
    {
        Body& b = bodies_.emplace_back();
        b.reply = std::make_unique<ZnMegacoTransactionReply>();
        znMegacoTransactionReplyConstruct(b.reply.get(), id);
        return b.reply.get();
    }
    ZnMegacoResponseAck* ack()
    {
        Body& b = bodies_.emplace_back();
        b.ack = std::make_unique<ZnMegacoResponseAck>();
        znMegacoResponseAckConstruct(b.ack.get());
        return b.ack.get();
    }

    // Writes the header and then each body into ts; the tests pass 1 for compact output and 0 for
    // the long form.
    void encode(ZnTextStream* ts, uint32_t compact) const
    {
        znMegacoMessageHeaderEncode(&mId_, 1, ts, compact);
        for (const Body& b : bodies_) {
            if (b.request) {
                znMegacoTransactionEncode(b.request.get(), ts, compact);
            } else if (b.reply) {
                znMegacoTransactionReplyEncode(b.reply.get(), ts, compact);
            } else {
                znMegacoResponseAckEncode(b.ack.get(), ts, compact);
            }
        }
    }

private:
    // Exactly one of these three pointers is set in each body.
    struct Body {
        std::unique_ptr<ZnMegacoTransaction> request;
        std::unique_ptr<ZnMegacoTransactionReply> reply;
        std::unique_ptr<ZnMegacoResponseAck> ack;
    };
    ZnMegacoEntityAddress mId_;
    std::vector<Body> bodies_;
};

// Appends an action of one context holding the commands, which it consumes.
inline void addAction(ZnMegacoTransaction* t, ZnMegacoContextId id, std::initializer_list<ZnMegacoCommand*> commands)
{
    // Each command is added to the action and then destructed, so any command must appear in
    // exactly one addAction call. Its memory stays in Storage until the Storage is destroyed. The
    // action itself is destructed once the transaction has it.
    ZnMegacoAction action;
    znMegacoActionConstruct(&action, &id);
    for (ZnMegacoCommand* c : commands) {
        znMegacoActionAddCommand(&action, c);
        znMegacoCommandDestruct(c);
    }
    znMegacoTransactionAddAction(t, &action);
    znMegacoActionDestruct(&action);
}

inline void addActionReply(ZnMegacoTransactionReply* r, ZnMegacoContextId id,
                           std::initializer_list<ZnMegacoCommandReply*> replies)
{
    // Works like addAction: each reply is added and then destructed, and the action reply is
    // destructed after the transaction reply has it.
    ZnMegacoActionReply action;
    znMegacoActionReplyConstruct(&action, &id);
    for (ZnMegacoCommandReply* c : replies) {
        znMegacoActionReplyAddCommandReply(&action, c);
        znMegacoCommandReplyDestruct(c);
    }
    znMegacoTransactionReplyAddActionReply(r, &action);
    znMegacoActionReplyDestruct(&action);
}

// Commands and replies are built into caller storage and consumed by
// addAction / addActionReply.
struct Storage {
    // A unique_ptr for each element keeps every returned pointer stable while the vectors grow.
    // The memory is freed only when the Storage is destroyed, after the consuming helpers have
    // destructed the contents.
    std::vector<std::unique_ptr<ZnMegacoCommand>> commands;
    std::vector<std::unique_ptr<ZnMegacoCommandReply>> replies;
    // Returns storage that no model construct call has set up yet; the helpers below run one on it
    // before returning it.
    ZnMegacoCommand* command() { return commands.emplace_back(std::make_unique<ZnMegacoCommand>()).get(); }
    ZnMegacoCommandReply* reply() { return replies.emplace_back(std::make_unique<ZnMegacoCommandReply>()).get(); }
};

inline ZnMegacoCommand* notify(Storage* s, const char* termination, uint32_t requestId, const ZnMegacoTimeStamp& stamp,
                               const char* package, const char* event, std::initializer_list<Parameter> parameters)
{
    // Builds a Notify with one observed event. The parameters are set on the event before it is
    // added, because the event is destructed right after it goes into the descriptor. The
    // descriptor carries requestId and is destructed once the command has been constructed from
    // it.
    Item name(package, event);
    ZnMegacoObservedEvent e;
    znMegacoObservedEventConstruct(&e, &name.item, &stamp);
    for (const Parameter& p : parameters) {
        setParameter(znMegacoEventGetParameters(&e), p.package, p.name, p.value);
    }
    ZnMegacoObservedEventsDescriptor oe;
    znMegacoObservedEventsDescriptorConstruct(&oe, requestId);
    znMegacoObservedEventsDescriptorAddEvent(&oe, &e);
    znMegacoObservedEventDestruct(&e);
    Tid tid(termination);
    ZnMegacoCommand* c = s->command();
    znMegacoNotifyCommandConstruct(c, &tid.id, &oe);
    znMegacoObservedEventsDescriptorDestruct(&oe);
    return c;
}

inline ZnMegacoTimeStamp stamp(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                               uint32_t hundredths)
{
    ZnMegacoTimeStamp t;
    znMegacoTimeStampConstructWithValues(&t, year, month, day, hour, minute, hundredths);
    return t;
}

// The reply carries only its type and one termination; callers pass it to addActionReply.
inline ZnMegacoCommandReply* commandReply(Storage* s, ZnMegacoCommandType type, const char* termination)
{
    Tid tid(termination);
    ZnMegacoCommandReply* r = s->reply();
    znMegacoCommandReplyConstruct(r, type, &tid.id);
    return r;
}

// Builds a Modify on one termination; descriptors are added afterwards through setEvents or
// setSignals.
inline ZnMegacoCommand* modify(Storage* s, const char* termination)
{
    Tid tid(termination);
    ZnMegacoCommand* c = s->command();
    znMegacoModifyCommandConstruct(c, &tid.id);
    return c;
}

inline ZnMegacoCommand* add(Storage* s, const char* termination)
{
    Tid tid(termination);
    ZnMegacoCommand* c = s->command();
    znMegacoAddCommandConstruct(c, &tid.id);
    return c;
}

// All requested events share the descriptor's requestId and keep their list order. An empty list
// still sets an empty Events descriptor on the command.
inline void setEvents(ZnMegacoCommand* c, uint32_t requestId,
                      std::initializer_list<std::pair<const char*, const char*>> events)
{
    ZnMegacoEventsDescriptor d;
    znMegacoEventsDescriptorConstruct(&d, requestId);
    for (const auto& [package, name] : events) {
        Item item(package, name);
        ZnMegacoRequestedEvent e;
        znMegacoRequestedEventConstruct(&e, &item.item);
        znMegacoEventsDescriptorAddEvent(&d, &e);
        znMegacoRequestedEventDestruct(&e);
    }
    znMegacoAmmCommandSetEvents(c, &d);
    znMegacoEventsDescriptorDestruct(&d);
}

// An empty list still sets a Signals descriptor, present but empty.
inline void setSignals(ZnMegacoCommand* c, std::initializer_list<std::pair<const char*, const char*>> signals)
{
    ZnMegacoSignalsDescriptor d;
    znMegacoSignalsDescriptorConstruct(&d);
    for (const auto& [package, name] : signals) {
        Item item(package, name);
        ZnMegacoSignal signal;
        znMegacoSignalConstruct(&signal, &item.item);
        znMegacoSignalsDescriptorAddSignal(&d, &signal);
        znMegacoSignalDestruct(&signal);
    }
    znMegacoAmmCommandSetSignals(c, &d);
    znMegacoSignalsDescriptorDestruct(&d);
}

// One corpus entry: the name used for the published files and the function that fills a fresh
// Message.
struct Builder {
    const char* name;
    void (*build)(Message* m);
    // Whether the encoder's output equals the corpus text once the line ends
    // that it writes after each body are taken out (compact) or once all white
    // space is taken out (long form; messages without SDP only).
    bool sameCompact;
    bool sameLong;
};

} // namespace corpus

#endif
