/*
 * Builds the messages of an encoder interop corpus, each into a Message through helpers from
 * corpus_messages.h. Most builders make their commands or command replies in a local Storage.
 * Descriptors are built on the stack, set on those commands and destructed right after. The
 * commands then go as one action into a request or reply transaction of the Message. Several
 * builders share a parameterised helper, such as modifyWithLocal, dialPlan, simpleReply or
 * observedOn, and differ only in their arguments. kMessages ties each builder to its name, two
 * flags and the address and port of its sender.
 */
#ifndef ZN_MEGACO_TESTS_ENCODER_INTEROP_CORPUS_BUILDERS_H
#define ZN_MEGACO_TESTS_ENCODER_INTEROP_CORPUS_BUILDERS_H

#include <string>

#include "corpus_messages.h"

namespace corpus {

constexpr const char* kMgc = "123.123.123.4";
constexpr const char* kMg1 = "124.124.124.222";
constexpr const char* kMg2 = "125.125.125.111";
constexpr uint32_t kPort = 55555;

// The termination ids below are plain strings; kRtp2 spells the same id as kRtp0, and kLine2 the
// same as kRtp1.
constexpr const char* kLine0 = "11111111/00000000/00000000";
constexpr const char* kLine1 = "11111111/00000000/11111111";
constexpr const char* kRtp0 = "11111111/11111111/00000000";
constexpr const char* kRtp1 = "11111111/11111111/11111111";
constexpr const char* kRtp2 = "11111111/11111111/00000000";
constexpr const char* kLine2 = "11111111/11111111/11111111";

// A digit string in digit-map letters: digits, "x", "[a-b]" ranges, "." for
// a repeat, "s"/"l" for the timer letters, "#" and "*" taken as events.
inline void addDigitString(ZnMegacoDigitMap* map, const std::string& spec)
{
    ZnMegacoDigitString s;
    znMegacoDigitStringConstruct(&s);
    ZnMegacoDigitPosition p;
    bool pending = false;
    for (size_t i = 0; i < spec.size(); ++i) {
        const char c = spec[i];
        if (c == '.') {
            znMegacoDigitPositionSetRepeat(&p, 1);
            continue;
        }
        // A new position adds the previous one first, so a '.' that follows a position sets its
        // repeat flag before it is added.
        if (pending) {
            znMegacoDigitStringAddPosition(&s, &p);
        }
        znMegacoDigitPositionConstruct(&p);
        pending = true;
        if (c == 'x') {
            znMegacoDigitPositionAddEvents(&p, '0', '9');
        } else if (c == 's' || c == 'l') {
            znMegacoDigitPositionSetTimer(&p, c == 's' ? 1 : 2);
        } else if (c == '[') {
            znMegacoDigitPositionAddEvents(&p, spec[i + 1], spec[i + 3]);
            i += 4;
        } else {
            znMegacoDigitPositionAddEvents(&p, c, c);
        }
    }
    // Adds the last position, which no later character flushed.
    if (pending) {
        znMegacoDigitStringAddPosition(&s, &p);
    }
    znMegacoDigitMapAddString(map, &s);
    znMegacoDigitStringDestruct(&s);
}

// A Modify of termination in the null context of transaction 9999, with one sendrecv stream and an
// events descriptor with request id 2222 for al/of. With strict the event is built by hand so it
// can carry strict=exact; otherwise setEvents builds it.
inline void modifyWithLocal(Message* m, const char* termination, bool strict)
{
    Storage s;
    ZnMegacoCommand* c = modify(&s, termination);
    ZnMegacoMediaDescriptor media;
    znMegacoMediaDescriptorConstruct(&media);
    addStream(&media, ZN_MEGACOSTREAMMODE_SENDRECV, {{"tdmc", "gain", "2"}, {"tdmc", "ec", "g165"}},
              {{"$", -1, "0", {{"fmtp", "PCMU VAD=X-NNVAD"}}}}, {});
    znMegacoAmmCommandSetMedia(c, &media);
    znMegacoMediaDescriptorDestruct(&media);
    if (strict) {
        ZnMegacoEventsDescriptor d;
        znMegacoEventsDescriptorConstruct(&d, 2222);
        Item of("al", "of");
        ZnMegacoRequestedEvent e;
        znMegacoRequestedEventConstruct(&e, &of.item);
        setParameter(znMegacoEventGetParameters(&e), "", "strict", "exact");
        znMegacoEventsDescriptorAddEvent(&d, &e);
        znMegacoRequestedEventDestruct(&e);
        znMegacoAmmCommandSetEvents(c, &d);
        znMegacoEventsDescriptorDestruct(&d);
    } else {
        setEvents(c, 2222, {{"al", "of"}});
    }
    addAction(m->request(9999), specialContext(ZN_MEGACOCONTEXTID_NULL), {c});
}

inline void msg01a(Message* m)
{
    modifyWithLocal(m, kLine0, false);
}

inline void msg01b(Message* m)
{
    modifyWithLocal(m, kLine1, false);
}

inline void msg02(Message* m)
{
    modifyWithLocal(m, kLine0, true);
}

inline void notifyMessage(Message* m, uint32_t transaction, ZnMegacoContextId context, const char* termination,
                          uint32_t requestId, const ZnMegacoTimeStamp& when, const char* event,
                          std::initializer_list<Parameter> parameters = {})
{
    Storage s;
    // The package is chosen from the event: "ce" comes from dd, and every other event from al.
    const char* package = std::string(event) == "ce" ? "dd" : "al";
    addAction(m->request(transaction), context,
              {notify(&s, termination, requestId, when, package, event, parameters)});
}

inline void msg03(Message* m)
{
    notifyMessage(m, 10000, specialContext(ZN_MEGACOCONTEXTID_NULL), kLine0, 2222, stamp(1999, 7, 29, 22, 0, 0),
                  "of");
}

// A Restart service change on the root termination, transaction 9998, with address "55555",
// profile resgw version 1 and reason 901.
inline void msg04(Message* m)
{
    Storage s;
    ZnMegacoServiceChangeDescriptor d;
    znMegacoServiceChangeDescriptorConstruct(&d);
    znMegacoServiceChangeDescriptorSetMethod(&d, ZN_MEGACOSERVICECHANGEMETHOD_RESTART);
    znMegacoServiceChangeDescriptorSetAddress(&d, "55555");
    znMegacoServiceChangeDescriptorSetProfile(&d, "resgw");
    znMegacoServiceChangeDescriptorSetProfileVersion(&d, 1);
    znMegacoServiceChangeDescriptorSetReason(&d, 901);
    Tid root("root");
    ZnMegacoCommand* c = s.command();
    znMegacoServiceChangeCommandConstruct(c, &root.id, &d);
    znMegacoServiceChangeDescriptorDestruct(&d);
    addAction(m->request(9998), specialContext(ZN_MEGACOCONTEXTID_NULL), {c});
}

inline void msg05(Message* m)
{
    Storage s;
    ZnMegacoCommandReply* r = commandReply(&s, ZN_MEGACOCOMMANDTYPE_SVCCHANGE, "root");
    // The reply's own service change descriptor is filled in place through the getter.
    ZnMegacoServiceChangeDescriptor* d = znMegacoCommandReplyGetServiceChange(r);
    znMegacoServiceChangeDescriptorSetAddress(d, "55555");
    znMegacoServiceChangeDescriptorSetProfile(d, "resgw");
    znMegacoServiceChangeDescriptorSetProfileVersion(d, 1);
    addActionReply(m->reply(9998), specialContext(ZN_MEGACOCONTEXTID_NULL), {r});
}

// Puts one command reply of type per termination, in the given order, into a single action reply
// in context. Each command reply is destructed once added.
inline void simpleReply(Message* m, uint32_t transaction, ZnMegacoContextId context, ZnMegacoCommandType type,
                        std::initializer_list<const char*> terminations)
{
    Storage s;
    ZnMegacoTransactionReply* reply = m->reply(transaction);
    ZnMegacoActionReply action;
    znMegacoActionReplyConstruct(&action, &context);
    for (const char* t : terminations) {
        ZnMegacoCommandReply* r = commandReply(&s, type, t);
        znMegacoActionReplyAddCommandReply(&action, r);
        znMegacoCommandReplyDestruct(r);
    }
    znMegacoTransactionReplyAddActionReply(reply, &action);
    znMegacoActionReplyDestruct(&action);
}

inline void msg06a(Message* m)
{
    simpleReply(m, 9999, specialContext(ZN_MEGACOCONTEXTID_NULL), ZN_MEGACOCOMMANDTYPE_MODIFY, {kLine0});
}

inline void msg06b(Message* m)
{
    simpleReply(m, 9999, specialContext(ZN_MEGACOCONTEXTID_NULL), ZN_MEGACOCOMMANDTYPE_MODIFY, {kRtp0});
}

inline void msg07(Message* m)
{
    simpleReply(m, 10000, specialContext(ZN_MEGACOCONTEXTID_NULL), ZN_MEGACOCOMMANDTYPE_NOTIFY, {kLine0});
}

// A Modify of kLine0 in transaction 10001 asking for al/on and for dd/ce by the map name
// dialplan00. It plays cg/rt and carries the dialplan00 map itself with eight digit strings. With
// timers, the start, short and long timers are set to 1, 23 and 99.
inline void dialPlan(Message* m, bool timers)
{
    Storage s;
    ZnMegacoCommand* c = modify(&s, kLine0);
    ZnMegacoEventsDescriptor events;
    znMegacoEventsDescriptorConstruct(&events, 2223);
    Item on("al", "on");
    Item ce("dd", "ce");
    ZnMegacoRequestedEvent e;
    znMegacoRequestedEventConstruct(&e, &on.item);
    znMegacoEventsDescriptorAddEvent(&events, &e);
    znMegacoRequestedEventDestruct(&e);
    ZnMegacoDigitMap empty;
    znMegacoDigitMapConstruct(&empty);
    ZnMegacoDigitMapDescriptor named;
    // The event's descriptor names the map over an empty map, so only the name goes with dd/ce.
    znMegacoDigitMapDescriptorConstructWithMap(&named, "dialplan00", &empty);
    znMegacoRequestedEventConstruct(&e, &ce.item);
    znMegacoRequestedEventSetDigitMap(&e, &named);
    znMegacoEventsDescriptorAddEvent(&events, &e);
    znMegacoRequestedEventDestruct(&e);
    znMegacoDigitMapDescriptorDestruct(&named);
    znMegacoDigitMapDestruct(&empty);
    znMegacoAmmCommandSetEvents(c, &events);
    znMegacoEventsDescriptorDestruct(&events);
    setSignals(c, {{"cg", "rt"}});

    ZnMegacoDigitMap map;
    znMegacoDigitMapConstruct(&map);
    if (timers) {
        znMegacoDigitMapSetStartTimer(&map, 1);
        znMegacoDigitMapSetShortTimer(&map, 23);
        znMegacoDigitMapSetLongTimer(&map, 99);
    }
    // Each spec uses the notation of addDigitString: lowercase s and l are timers, and '#' and '*'
    // are events.
    for (const char* spec : {"0s", "00s", "[1-7]xlxx", "8lxxxxxxx", "#xxxxxxx", "*xx", "9l1xxxxxxxxxx", "9l011x.s"}) {
        addDigitString(&map, spec);
    }
    ZnMegacoDigitMapDescriptor plan;
    znMegacoDigitMapDescriptorConstructWithMap(&plan, "dialplan00", &map);
    znMegacoAmmCommandSetDigitMap(c, &plan);
    znMegacoDigitMapDescriptorDestruct(&plan);
    znMegacoDigitMapDestruct(&map);
    addAction(m->request(10001), specialContext(ZN_MEGACOCONTEXTID_NULL), {c});
}

inline void msg08a(Message* m)
{
    dialPlan(m, false);
}

inline void msg08b(Message* m)
{
    dialPlan(m, true);
}

inline void msg09(Message* m)
{
    notifyMessage(m, 10002, specialContext(ZN_MEGACOCONTEXTID_NULL), kLine0, 2223, stamp(1999, 7, 29, 22, 1, 1),
                  "ce", {{"", "ds", "916135551212"}});
}

// Adds kLine0 and a "$" termination with a recvonly stream in the CHOOSE context, transaction
// 10003.
inline void msg10(Message* m)
{
    Storage s;
    ZnMegacoCommand* physical = add(&s, kLine0);
    ZnMegacoCommand* rtp = add(&s, "$");
    ZnMegacoMediaDescriptor media;
    znMegacoMediaDescriptorConstruct(&media);
    addStream(&media, ZN_MEGACOSTREAMMODE_RECVONLY, {{"nt", "jit", "40"}},
              {{"$", -1, "4", {{"ptime", "30"}}}, {"$", -1, "0", {}}}, {});
    znMegacoAmmCommandSetMedia(rtp, &media);
    znMegacoMediaDescriptorDestruct(&media);
    addAction(m->request(10003), specialContext(ZN_MEGACOCONTEXTID_CHOOSE), {physical, rtp});
}

// An Add reply whose media has one stream with mode 0 carrying session.
inline ZnMegacoCommandReply* addReplyWithLocal(Storage* s, const char* termination, const Session& session)
{
    ZnMegacoCommandReply* r = commandReply(s, ZN_MEGACOCOMMANDTYPE_ADD, termination);
    ZnMegacoMediaDescriptor media;
    znMegacoMediaDescriptorConstruct(&media);
    addStream(&media, 0, {}, {session}, {});
    znMegacoCommandReplySetMedia(r, &media);
    znMegacoMediaDescriptorDestruct(&media);
    return r;
}

inline void msg11(Message* m)
{
    Storage s;
    // Replies to 10003 in context 2000 with a plain Add reply for kLine0 and one with a session
    // for kLine1.
    addActionReply(m->reply(10003), context(2000),
                   {commandReply(&s, ZN_MEGACOCOMMANDTYPE_ADD, kLine0),
                    addReplyWithLocal(&s, kLine1, {kMg1, 2222, "4", {{"a=ptime", "30"}, {"recvonly", ""}}})});
}

// Adds kRtp0 playing al/ri and a "$" termination with its own stream in the CHOOSE context,
// transaction 50003.
inline void msg12(Message* m)
{
    Storage s;
    ZnMegacoCommand* physical = add(&s, kRtp0);
    ZnMegacoMediaDescriptor media;
    znMegacoMediaDescriptorConstruct(&media);
    addStream(&media, ZN_MEGACOSTREAMMODE_SENDRECV, {}, {}, {});
    znMegacoAmmCommandSetMedia(physical, &media);
    znMegacoMediaDescriptorDestruct(&media);
    setSignals(physical, {{"al", "ri"}});
    ZnMegacoCommand* rtp = add(&s, "$");
    znMegacoMediaDescriptorConstruct(&media);
    addStream(&media, ZN_MEGACOSTREAMMODE_SENDRECV, {{"nt", "jit", "40"}}, {{"$", -1, "4", {{"ptime", "30"}}}},
              {{kMg1, 2222, "4", {}}});
    znMegacoAmmCommandSetMedia(rtp, &media);
    znMegacoMediaDescriptorDestruct(&media);
    addAction(m->request(50003), specialContext(ZN_MEGACOCONTEXTID_CHOOSE), {physical, rtp});
}

inline void msg13(Message* m)
{
    Storage s;
    addActionReply(m->reply(50003), context(5000), {addReplyWithLocal(&s, kLine2, {kMg2, 1111, "4", {}})});
}

inline void msg14(Message* m)
{
    Storage s;
    // Both Modify commands go in one action of context 2000.
    ZnMegacoCommand* line = modify(&s, kLine0);
    setSignals(line, {{"cg", "rt"}});
    ZnMegacoCommand* rtp = modify(&s, kLine1);
    ZnMegacoMediaDescriptor media;
    znMegacoMediaDescriptorConstruct(&media);
    addStream(&media, 0, {}, {}, {{kMg2, 1111, "4", {}}});
    znMegacoAmmCommandSetMedia(rtp, &media);
    znMegacoMediaDescriptorDestruct(&media);
    addAction(m->request(10005), context(2000), {line, rtp});
}

inline void msg15(Message* m)
{
    simpleReply(m, 10005, context(2000), ZN_MEGACOCOMMANDTYPE_MODIFY, {kLine0, kLine1});
}

inline void msg16(Message* m)
{
    notifyMessage(m, 50005, context(5000), kRtp0, 1234, stamp(1999, 7, 29, 22, 2, 2), "of");
}

inline void msg17(Message* m)
{
    simpleReply(m, 50005, specialContext(ZN_MEGACOCONTEXTID_NULL), ZN_MEGACOCOMMANDTYPE_NOTIFY, {kRtp0});
}

inline void msg18(Message* m)
{
    Storage s;
    ZnMegacoCommand* c = modify(&s, kRtp0);
    setEvents(c, 1235, {{"al", "on"}});
    // An empty signals list, sent with the al/on events request.
    setSignals(c, {});
    addAction(m->request(50006), context(5000), {c});
}

inline void msg19(Message* m)
{
    simpleReply(m, 50006, context(5000), ZN_MEGACOCOMMANDTYPE_MODIFY, {kLine1});
}

inline void msg20(Message* m)
{
    Storage s;
    ZnMegacoCommand* rtp = modify(&s, kLine1);
    ZnMegacoMediaDescriptor media;
    znMegacoMediaDescriptorConstruct(&media);
    addStream(&media, ZN_MEGACOSTREAMMODE_SENDRECV, {}, {}, {});
    znMegacoAmmCommandSetMedia(rtp, &media);
    znMegacoMediaDescriptorDestruct(&media);
    ZnMegacoCommand* line = modify(&s, kLine0);
    // kLine0 gets an empty signals list, while kLine1 is set to sendrecv.
    setSignals(line, {});
    addAction(m->request(10006), context(2000), {rtp, line});
}

// Media, Events, Signals, DigitMap, Statistics, Packages.
constexpr uint32_t kAuditAll = 4 | 128 | 8 | 32 | 64 | 512;

// An AuditValue request on kLine2 asking for every descriptor named in kAuditAll, transaction
// 50007.
inline void msg21(Message* m)
{
    Storage s;
    Tid tid(kLine2);
    ZnMegacoAuditDescriptor audit;
    znMegacoAuditDescriptorConstruct(&audit, kAuditAll);
    ZnMegacoCommand* c = s.command();
    znMegacoAuditValCommandConstruct(c, &tid.id, &audit);
    addAction(m->request(50007), specialContext(ZN_MEGACOCONTEXTID_NULL), {c});
}

inline void msg22a(Message* m)
{
    Storage s;
    ZnMegacoCommandReply* r = commandReply(&s, ZN_MEGACOCOMMANDTYPE_AUDITVAL, kLine2);
    ZnMegacoMediaDescriptor media;
    znMegacoMediaDescriptorConstruct(&media);
    addStream(&media, ZN_MEGACOSTREAMMODE_SENDRECV, {{"nt", "jit", "40"}}, {{kMg2, 1111, "4", {{"ptime", "30"}}}},
              {{kMg1, 2222, "4", {{"ptime", "30"}}}});
    znMegacoCommandReplySetMedia(r, &media);
    znMegacoMediaDescriptorDestruct(&media);
    ZnMegacoPackagesDescriptor packages;
    znMegacoPackagesDescriptorConstruct(&packages);
    // The package nt version 1 is added twice.
    znMegacoPackagesDescriptorAddPackage(&packages, "nt", 1);
    znMegacoPackagesDescriptorAddPackage(&packages, "nt", 1);
    znMegacoCommandReplySetPackages(r, &packages);
    znMegacoPackagesDescriptorDestruct(&packages);
    ZnMegacoStatisticsDescriptor stats;
    znMegacoStatisticsDescriptorConstruct(&stats);
    // Seven statistics, each set through a package item that lives for one loop pass.
    const Parameter values[] = {{"rtp", "ps", "1200"}, {"nt", "os", "62300"}, {"rtp", "pr", "700"},
                                {"nt", "or", "45100"}, {"rtp", "pl", "0.2"},  {"rtp", "jit", "20"},
                                {"rtp", "delay", "40"}};
    for (const Parameter& p : values) {
        Item item(p.package, p.name);
        znMegacoStatisticsDescriptorSet(&stats, &item.item, p.value);
    }
    znMegacoCommandReplySetStatistics(r, &stats);
    znMegacoStatisticsDescriptorDestruct(&stats);
    ZnMegacoAuditDescriptor audit;
    znMegacoAuditDescriptorConstruct(&audit, kAuditAll);
    znMegacoCommandReplySetAuditDescriptor(r, &audit);
    addActionReply(m->reply(50007), specialContext(ZN_MEGACOCONTEXTID_NULL), {r});
}

// Adds one Notify of al/on per pair, each as its own action in its own context, all in the same
// transaction. Every Notify uses request id 1235 and one stamp.
inline void observedOn(Message* m, uint32_t transaction, std::initializer_list<std::pair<uint32_t, const char*>> ctx)
{
    ZnMegacoTransaction* t = m->request(transaction);
    for (const auto& [id, termination] : ctx) {
        // Storage is per pair, so each command lives only until its action is added.
        Storage s;
        addAction(t, context(id), {notify(&s, termination, 1235, stamp(1999, 7, 29, 24, 2, 2), "al", "on", {})});
    }
}

inline void msg23a(Message* m)
{
    observedOn(m, 50008, {{5000, kRtp0}});
}

inline void msg23b(Message* m)
{
    observedOn(m, 50008, {{5000, kRtp0}, {5001, kRtp1}});
}

// Unlike msg23b, the two actions go into two transactions, 50008 and 50009.
inline void msg23c(Message* m)
{
    observedOn(m, 50008, {{5000, kRtp0}});
    observedOn(m, 50009, {{5001, kRtp1}});
}

// Two Subtract commands in one action of context 5000, transaction 50009.
inline void msg24(Message* m)
{
    Storage s;
    Tid a(kRtp0);
    Tid b(kRtp1);
    ZnMegacoCommand* first = s.command();
    znMegacoSubtractCommandConstruct(first, &a.id);
    ZnMegacoCommand* second = s.command();
    znMegacoSubtractCommandConstruct(second, &b.id);
    addAction(m->request(50009), context(5000), {first, second});
}

// A Subtract reply carrying the given statistics, each set through an item that lives for one
// pass.
inline ZnMegacoCommandReply* subtractReply(Storage* s, const char* termination, std::initializer_list<Parameter> stats)
{
    ZnMegacoCommandReply* r = commandReply(s, ZN_MEGACOCOMMANDTYPE_SUBTRACT, termination);
    ZnMegacoStatisticsDescriptor d;
    znMegacoStatisticsDescriptorConstruct(&d);
    for (const Parameter& p : stats) {
        Item item(p.package, p.name);
        znMegacoStatisticsDescriptorSet(&d, &item.item, p.value);
    }
    znMegacoCommandReplySetStatistics(r, &d);
    znMegacoStatisticsDescriptorDestruct(&d);
    return r;
}

inline void msg25(Message* m)
{
    Storage s;
    addActionReply(m->reply(50009), context(5000),
                   {subtractReply(&s, kRtp2, {{"nt", "os", "45123"}, {"nt", "dur", "40"}}),
                    subtractReply(&s, kLine2, {{"rtp", "ps", "1245"}, {"nt", "os", "62345"}})});
}

// The acknowledgement ranges of msg30c, in six groups as msg30d sends them.
constexpr uint32_t kAckRanges[][6][2] = {
    {{9, 13}, {15, 15}, {33, 40}, {50, 60}, {70, 80}, {85, 90}},
    {{101, 105}, {109, 119}, {121, 130}, {140, 160}, {170, 175}, {180, 189}},
    {{201, 205}, {209, 219}, {221, 230}, {240, 260}, {270, 275}, {280, 289}},
    {{301, 305}, {309, 319}, {321, 330}, {340, 360}, {370, 375}, {380, 389}},
    {{401, 405}, {409, 419}, {421, 430}, {440, 460}, {470, 475}, {480, 489}},
    {{501, 505}, {509, 519}, {521, 530}, {540, 560}, {570, 575}, {580, 589}},
};

inline void msg30a(Message* m)
{
    znMegacoResponseAckAddId(m->ack(), 9);
}

inline void msg30b(Message* m)
{
    // One range, 9 to 13.
    znMegacoResponseAckAddRange(m->ack(), 9, 13);
}

inline void msg30c(Message* m)
{
    // All 36 ranges go into one ack, taken once.
    ZnMegacoResponseAck* ack = m->ack();
    for (const auto& group : kAckRanges) {
        for (const auto& range : group) {
            znMegacoResponseAckAddRange(ack, range[0], range[1]);
        }
    }
}

inline void msg30d(Message* m)
{
    // m->ack() is called once per group, six times in all, where msg30c calls it once.
    for (const auto& group : kAckRanges) {
        ZnMegacoResponseAck* ack = m->ack();
        for (const auto& range : group) {
            znMegacoResponseAckAddRange(ack, range[0], range[1]);
        }
    }
}

// A builder together with the sender it is encoded as, given by mgAddress and port; msg04 in
// kMessages uses port 0.
struct Entry {
    Builder builder;
    const char* mgAddress;
    uint32_t port;
};

// Every corpus message: its file name, its builder, its sender and whether
// the encoder reproduces the published text.
inline constexpr Entry kMessages[] = {
    {{"msg01a", msg01a, false, false}, kMgc, kPort},  {{"msg01b", msg01b, false, false}, kMgc, kPort},
    {{"msg02", msg02, false, false}, kMgc, kPort},    {{"msg03", msg03, true, true}, kMg1, kPort},
    {{"msg04", msg04, false, false}, kMg1, 0},        {{"msg05", msg05, true, true}, kMgc, kPort},
    {{"msg06a", msg06a, true, true}, kMg1, kPort},    {{"msg06b", msg06b, true, true}, kMg2, kPort},
    {{"msg07", msg07, true, true}, kMgc, kPort},      {{"msg08a", msg08a, false, false}, kMgc, kPort},
    {{"msg08b", msg08b, false, false}, kMgc, kPort},  {{"msg09", msg09, false, false}, kMg1, kPort},
    {{"msg10", msg10, false, false}, kMgc, kPort},    {{"msg11", msg11, true, false}, kMg1, kPort},
    {{"msg12", msg12, false, false}, kMgc, kPort},    {{"msg13", msg13, true, false}, kMg2, kPort},
    {{"msg14", msg14, true, false}, kMgc, kPort},     {{"msg15", msg15, true, true}, kMg1, kPort},
    {{"msg16", msg16, true, true}, kMg2, kPort},      {{"msg17", msg17, true, true}, kMgc, kPort},
    {{"msg18", msg18, false, false}, kMgc, kPort},    {{"msg19", msg19, true, true}, kMg2, kPort},
    {{"msg20", msg20, false, false}, kMgc, kPort},    {{"msg21", msg21, false, false}, kMgc, kPort},
    {{"msg22a", msg22a, false, false}, kMg2, kPort},  {{"msg23a", msg23a, true, true}, kMg2, kPort},
    {{"msg23b", msg23b, true, true}, kMg2, kPort},    {{"msg23c", msg23c, true, true}, kMg2, kPort},
    {{"msg24", msg24, false, false}, kMgc, kPort},    {{"msg25", msg25, false, false}, kMg2, kPort},
    {{"msg30a", msg30a, true, true}, kMg2, kPort},    {{"msg30b", msg30b, true, true}, kMg2, kPort},
    {{"msg30c", msg30c, true, true}, kMg2, kPort},    {{"msg30d", msg30d, true, true}, kMg2, kPort},
};

} // namespace corpus

#endif
