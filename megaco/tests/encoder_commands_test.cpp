/*
 * Encodes single commands, command replies and whole transactions built through the constructor
 * API, and compares the text with exact strings in compact (1) and long (0) form. The command and
 * reply helpers run znMegacoEncodeCommand and znMegacoEncodeCommandReply through encodeIn from
 * encoder_test_support.h. The tests cover audit token lists, command prefixes, Signals written
 * with or without braces, ServiceChange parameters, reply forms and context properties. They also
 * cover inputs that fail the stream, where the expected text is "<state 1>" or the stream state is
 * -1.
 */
#include <gtest/gtest.h>

#include "encoder_test_support.h"
#include "megaco/common/parser/znmegacoencoder.h"
#include "megaco/common/parser/znmegacoencodercommands.h"

namespace {

// Holds a termination id for one test and destructs it at scope end, so tests pass &t.id to
// constructors without their own cleanup.
struct Tid {
    ZnMegacoTerminationId id;
    explicit Tid(const char* text) { znMegacoTerminationIdConstruct(&id, text); }
    ~Tid() { znMegacoTerminationIdDestruct(&id); }
};

// compact defaults to 1, so most expectations below are compact text, and a second call with 0
// checks the long form.
std::string command(const ZnMegacoCommand* c, uint32_t compact = 1)
{
    return encodeIn(compact, [&](ZnTextStream* ts) { znMegacoEncodeCommand(ts, c); });
}

std::string reply(const ZnMegacoCommandReply* r, uint32_t compact = 1)
{
    return encodeIn(compact, [&](ZnTextStream* ts) { znMegacoEncodeCommandReply(ts, r); });
}

TEST(EncoderCommands, SubtractAuditAndPrefixes)
{
    Tid t1("t1");
    ZnMegacoCommand c;
    znMegacoSubtractCommandConstruct(&c, &t1.id);
    EXPECT_EQ(command(&c), "S=t1");
    ZnMegacoAuditDescriptor audit;
    znMegacoAuditDescriptorConstruct(&audit, 0);
    znMegacoSubtractCommandSetAudit(&c, &audit);
    // An empty audit mask still writes the descriptor as "AT{}", while a Subtract with no audit
    // set writes no braces at all.
    EXPECT_EQ(command(&c), "S=t1{AT{}}");
    znMegacoAuditDescriptorConstruct(&audit, 1023);
    znMegacoSubtractCommandSetAudit(&c, &audit);
    // Mask 1023 sets ten bits, and all ten tokens are written in the encoder's own fixed order, MX
    // first and PG last.
    EXPECT_EQ(command(&c), "S=t1{AT{MX,MD,M,SG,EB,DM,SA,E,OE,PG}}");
    EXPECT_EQ(command(&c, 0), "Subtract=t1{Audit{Mux, Modem, Media, Signals, EventBuffer, DigitMap, Statistics, "
                              "Events, ObservedEvents, Packages}}");
    znMegacoCommandDestruct(&c);

    znMegacoAddCommandConstruct(&c, &t1.id);
    EXPECT_EQ(command(&c), "A=t1");
    znMegacoCommandSetOptional(&c, 1);
    znMegacoCommandSetWildcardResponse(&c, 1);
    // Optional and wildcard response appear as the prefixes "O-" and "W-" in front of the command
    // name.
    EXPECT_EQ(command(&c, 0), "O-W-Add=t1");
    // A type outside the known commands fails the stream, so the expected text is "<state 1>"; the
    // type is put back before destruct, so the command is destructed as an Add.
    c.type = static_cast<ZnMegacoCommandType>(8);
    EXPECT_EQ(command(&c), "<state 1>");
    c.type = ZN_MEGACOCOMMANDTYPE_ADD;
    znMegacoCommandDestruct(&c);

    znMegacoAuditDescriptorConstruct(&audit, 0);
    znMegacoAuditValCommandConstruct(&c, &t1.id, &audit);
    EXPECT_EQ(command(&c), "AV=t1{AT{}}");
    znMegacoCommandDestruct(&c);
    znMegacoAuditDescriptorConstruct(&audit, 4);
    znMegacoAuditCapCommandConstruct(&c, &t1.id, &audit);
    // Mask 4 selects Media, which the long form writes as "Audit{Media}".
    EXPECT_EQ(command(&c, 0), "AuditCapability=t1{Audit{Media}}");
    znMegacoCommandDestruct(&c);
}

TEST(EncoderCommands, SetEmptySignalsAreWrittenWithBraces)
{
    Tid t1("t1");
    ZnMegacoCommand c;
    znMegacoModifyCommandConstruct(&c, &t1.id);
    ZnMegacoSignalsDescriptor signals;
    znMegacoSignalsDescriptorConstruct(&signals);
    znMegacoModifyCommandSetSignals(&c, &signals);
    znMegacoSignalsDescriptorDestruct(&signals);
    // In a command, an empty but set Signals descriptor is written with braces, "SG{}"; the long
    // form puts it on its own line, indented with three tabs.
    EXPECT_EQ(command(&c), "MF=t1{SG{}}");
    EXPECT_EQ(command(&c, 0), "Modify=t1{\n\t\t\tSignals{}\n\t\t}");
    znMegacoCommandDestruct(&c);
}

// An audited line that plays nothing answers with the bare token, whether
// its Signals descriptor was asked for or filled in empty; one it plays is
// written whole.
TEST(EncoderCommands, AuditedEmptySignalsAreWrittenBare)
{
    Tid t1("t1");
    ZnMegacoCommandReply r;
    znMegacoCommandReplyConstruct(&r, ZN_MEGACOCOMMANDTYPE_AUDITVAL, &t1.id);
    ZnMegacoAuditDescriptor audit;
    znMegacoAuditDescriptorConstruct(&audit, 8);
    znMegacoCommandReplySetAuditDescriptor(&r, &audit);
    // Audit mask 8 asks for Signals. The reply writes the bare token both before and after
    // MarkSet, and only a descriptor that holds a signal gets braces.
    EXPECT_EQ(reply(&r), "AV=t1{SG}");
    znMegacoSignalsDescriptorMarkSet(znMegacoCommandReplyGetSignals(&r));
    EXPECT_EQ(reply(&r), "AV=t1{SG}");
    EXPECT_EQ(reply(&r, 0), "AuditValue=t1{\n\t\t\tSignals\n\t\t}");
    ZnMegacoPackageItem name;
    znMegacoPackageItemConstruct(&name, "cg", "dt");
    ZnMegacoSignal tone;
    znMegacoSignalConstruct(&tone, &name);
    znMegacoSignalsDescriptorAddSignal(znMegacoCommandReplyGetSignals(&r), &tone);
    EXPECT_EQ(reply(&r), "AV=t1{SG{cg/dt}}");
    znMegacoSignalDestruct(&tone);
    znMegacoPackageItemDestruct(&name);
    znMegacoCommandReplyDestruct(&r);
}

// Returns a Restart ServiceChange descriptor with the given reason, by value; the caller destructs
// it.
ZnMegacoServiceChangeDescriptor serviceChange(uint32_t reason)
{
    ZnMegacoServiceChangeDescriptor d;
    znMegacoServiceChangeDescriptorConstruct(&d);
    znMegacoServiceChangeDescriptorSetMethod(&d, ZN_MEGACOSERVICECHANGEMETHOD_RESTART);
    znMegacoServiceChangeDescriptorSetReason(&d, reason);
    return d;
}

TEST(EncoderCommands, ServiceChangeParameters)
{
    Tid root("ROOT");
    struct Case {
        uint32_t reason;
        const char* compact;
        const char* full;
    };
    // The compact form writes the reason number alone. The long form writes it quoted, adding a
    // text for 901 and 915 but only the number for 950, and reason 0 writes no Reason at all.
    const Case cases[] = {
        {901, "SC=ROOT{SV{MT=RS,RE=901}}", "ServiceChange=ROOT{Services{Method=Restart, Reason=\"901 Cold Boot\"}}"},
        {915, "SC=ROOT{SV{MT=RS,RE=915}}", "ServiceChange=ROOT{Services{Method=Restart, Reason=\"915 State Loss\"}}"},
        {950, "SC=ROOT{SV{MT=RS,RE=950}}", "ServiceChange=ROOT{Services{Method=Restart, Reason=\"950\"}}"},
        {0, "SC=ROOT{SV{MT=RS}}", "ServiceChange=ROOT{Services{Method=Restart}}"},
    };
    for (const Case& k : cases) {
        ZnMegacoServiceChangeDescriptor d = serviceChange(k.reason);
        ZnMegacoCommand c;
        znMegacoServiceChangeCommandConstruct(&c, &root.id, &d);
        EXPECT_EQ(command(&c), k.compact);
        EXPECT_EQ(command(&c, 0), k.full);
        znMegacoCommandDestruct(&c);
        znMegacoServiceChangeDescriptorDestruct(&d);
    }

    ZnMegacoServiceChangeDescriptor d = serviceChange(901);
    znMegacoServiceChangeDescriptorSetOtherMethod(&d, "X-rst");
    znMegacoServiceChangeDescriptorSetDelay(&d, 30);
    znMegacoServiceChangeDescriptorSetAddress(&d, "[192.0.2.1]:2944");
    znMegacoServiceChangeDescriptorSetProfile(&d, "resgw");
    znMegacoServiceChangeDescriptorSetProfileVersion(&d, 1);
    ZnMegacoTimeStamp stamp;
    znMegacoTimeStampConstructWithValues(&stamp, 2024, 1, 2, 3, 4, 506);
    znMegacoServiceChangeDescriptorSetTimeStamp(&d, &stamp);
    ZnMegacoEntityAddress mgc;
    znMegacoEntityAddressConstruct(&mgc, "mgc.example", "", 2945);
    znMegacoServiceChangeDescriptorSetMgcIdToTry(&d, &mgc);
    znMegacoEntityAddressDestruct(&mgc);
    ZnMegacoParameterValue v;
    znMegacoParameterValueConstruct(&v, "1");
    znMegacoServiceChangeDescriptorSetParameter(&d, "X-p", &v);
    znMegacoParameterValueDestruct(&v);
    znMegacoServiceChangeDescriptorSetVersion(&d, 1);
    ZnMegacoCommand c;
    znMegacoServiceChangeCommandConstruct(&c, &root.id, &d);
    // Fields are written in a fixed order: method, reason, delay, address, profile with its
    // version, timestamp, MgcIdToTry, extension parameter and Version. The other method "X-rst"
    // takes the place of Restart, and a named MgcIdToTry goes in angle brackets with its port.
    EXPECT_EQ(command(&c), "SC=ROOT{SV{MT=X-rst,RE=901,DL=30,AD=[192.0.2.1]:2944,PF=resgw/1,20240102T03040506,"
                           "MG=<mgc.example>:2945,X-p=1,V=1}}");
    znMegacoCommandDestruct(&c);

    // An address containing a space makes the encoding fail, giving "<state 1>" instead of text.
    znMegacoServiceChangeDescriptorSetAddress(&d, "a b");
    znMegacoServiceChangeCommandConstruct(&c, &root.id, &d);
    EXPECT_EQ(command(&c), "<state 1>");
    znMegacoCommandDestruct(&c);
    znMegacoServiceChangeDescriptorDestruct(&d);
}

TEST(EncoderCommands, Replies)
{
    Tid t1("t1");
    Tid t2("t2");
    Tid root("ROOT");
    ZnMegacoCommandReply r;

    znMegacoCommandReplyConstruct(&r, ZN_MEGACOCOMMANDTYPE_AUDITVAL, &t1.id);
    ZnMegacoAuditDescriptor audit;
    znMegacoAuditDescriptorConstruct(&audit, 4);
    znMegacoCommandReplySetAuditDescriptor(&r, &audit);
    EXPECT_EQ(reply(&r), "AV=t1{M}");
    EXPECT_EQ(reply(&r, 0), "AuditValue=t1{\n\t\t\tMedia\n\t\t}");
    ZnMegacoErrorDescriptor error;
    znMegacoErrorDescriptorConstructWithCode(&error, 431, "No such termination");
    znMegacoCommandReplySetError(&r, &error);
    // An error set on the reply is written after the reply's other descriptors, inside the same
    // braces.
    EXPECT_EQ(reply(&r), "AV=t1{M,ER=431{\"No such termination\"}}");
    znMegacoCommandReplyDestruct(&r);

    znMegacoCommandReplyConstruct(&r, ZN_MEGACOCOMMANDTYPE_MODIFY, &t1.id);
    EXPECT_EQ(reply(&r), "MF=t1");
    znMegacoCommandReplyDestruct(&r);

    znMegacoCommandReplyConstructTermList(&r, ZN_MEGACOCOMMANDTYPE_AUDITVAL);
    znMegacoCommandReplyAddTermination(&r, &t1.id);
    znMegacoCommandReplyAddTermination(&r, &t2.id);
    // A reply built from a termination list writes the terminations inside "C{...}"; once an error
    // is set, the compact form shows only the error there.
    EXPECT_EQ(reply(&r), "AV=C{t1,t2}");
    EXPECT_EQ(reply(&r, 0), "AuditValue=Context{t1, t2}");
    znMegacoCommandReplySetError(&r, &error);
    EXPECT_EQ(reply(&r), "AV=C{ER=431{\"No such termination\"}}");
    znMegacoCommandReplyDestruct(&r);

    znMegacoCommandReplyConstruct(&r, ZN_MEGACOCOMMANDTYPE_NOTIFY, &t1.id);
    EXPECT_EQ(reply(&r), "N=t1");
    znMegacoCommandReplySetError(&r, &error);
    EXPECT_EQ(reply(&r, 0), "Notify=t1{Error=431{\"No such termination\"}}");
    znMegacoCommandReplyDestruct(&r);

    znMegacoCommandReplyConstruct(&r, ZN_MEGACOCOMMANDTYPE_SVCCHANGE, &root.id);
    EXPECT_EQ(reply(&r), "SC=ROOT");
    ZnMegacoServiceChangeDescriptor* sc = znMegacoCommandReplyGetServiceChange(&r);
    znMegacoServiceChangeDescriptorSetAddress(sc, "2944");
    ZnMegacoEntityAddress mgc;
    znMegacoEntityAddressConstruct(&mgc, "192.0.2.9", "", 0);
    znMegacoServiceChangeDescriptorSetMgcIdToTry(sc, &mgc);
    znMegacoEntityAddressDestruct(&mgc);
    znMegacoServiceChangeDescriptorSetProfile(sc, "resgw");
    znMegacoServiceChangeDescriptorSetProfileVersion(sc, 1);
    znMegacoServiceChangeDescriptorSetVersion(sc, 1);
    // A MgcIdToTry given as an IP with port 0 is written in square brackets with no port.
    EXPECT_EQ(reply(&r), "SC=ROOT{SV{AD=2944,MG=[192.0.2.9],PF=resgw/1,V=1}}");
    EXPECT_EQ(reply(&r, 0),
              "ServiceChange=ROOT{Services{ServiceChangeAddress=2944, MgcIdToTry=[192.0.2.9], Profile=resgw/1, "
              "Version=1}}");
    znMegacoCommandReplySetError(&r, &error);
    // With an error set, the ServiceChange reply writes only the error and drops its Services.
    EXPECT_EQ(reply(&r), "SC=ROOT{ER=431{\"No such termination\"}}");
    znMegacoCommandReplyDestruct(&r);
    // The same error descriptor is set on three replies in turn and destructed once, at the end.
    znMegacoErrorDescriptorDestruct(&error);
}

TEST(EncoderCommands, ContextPropertiesAndAudit)
{
    Tid t1("t1");
    Tid t2("t2");
    ZnMegacoTopologyDescriptor topology;
    znMegacoTopologyDescriptorConstruct(&topology);
    // In the expected text, direction 2 comes out as Isolate (IS) and direction 1 as Oneway (OW).
    znMegacoTopologyDescriptorAdd(&topology, &t1.id, &t2.id, 2);
    znMegacoTopologyDescriptorAdd(&topology, &t2.id, &t1.id, 1);
    ZnMegacoContextProperties properties;
    znMegacoContextPropertiesConstruct(&properties);
    znMegacoContextPropertiesSetTopology(&properties, &topology);
    znMegacoContextPropertiesSetPriority(&properties, 3);
    znMegacoContextPropertiesSetEmergency(&properties, 1);
    ZnMegacoContextId id;
    znMegacoContextIdConstructSpecial(&id, ZN_MEGACOCONTEXTID_ALL);
    ZnMegacoAction action;
    znMegacoActionConstruct(&action, &id);
    znMegacoActionSetContextProperties(&action, &properties);
    // Context audit mask 7 is written as "CA{TP,EG,PR}", after the properties and before the
    // commands.
    znMegacoActionSetContextAudit(&action, 7);
    ZnMegacoCommand c;
    znMegacoModifyCommandConstruct(&c, &t1.id);
    znMegacoActionAddCommand(&action, &c);
    znMegacoCommandDestruct(&c);
    ZnMegacoTransaction t;
    znMegacoTransactionConstruct(&t);
    znMegacoTransactionSetId(&t, 1);
    znMegacoTransactionAddAction(&t, &action);

    auto write = [&](uint32_t compact) {
        return encodeIn(compact, [&](ZnTextStream* ts) { znMegacoTransactionEncode(&t, ts, compact); });
    };
    // ZN_MEGACOCONTEXTID_ALL is written as "*", and the transaction text ends with a newline in
    // both forms.
    EXPECT_EQ(write(1), "T=1{C=*{TP{t1,t2,IS,t2,t1,OW},PR=3,EG,CA{TP,EG,PR},MF=t1}}\n");
    EXPECT_EQ(write(0), "Transaction=1{\n\tContext=*{\n\t\tTopology{t1, t2, Isolate, t2, t1, Oneway},\n\t\tPriority=3,"
                        "\n\t\tEmergency,\n\t\tContextAudit{Topology, Emergency, Priority},\n\t\tModify=t1\n\t}\n}\n");
    znMegacoTransactionDestruct(&t);

    // A negative priority makes the encoding fail; the properties are set on the action again so
    // that the new transaction holds the changed value.
    znMegacoContextPropertiesSetPriority(&properties, -5);
    znMegacoActionSetContextProperties(&action, &properties);
    znMegacoTransactionConstruct(&t);
    znMegacoTransactionAddAction(&t, &action);
    EXPECT_EQ(write(1), "<state 1>");
    znMegacoTransactionDestruct(&t);

    znMegacoActionDestruct(&action);
    znMegacoContextPropertiesDestruct(&properties);
    znMegacoTopologyDescriptorDestruct(&topology);
}

TEST(EncoderCommands, AFullFixedBufferFailsTheStream)
{
    Tid t1("t1");
    ZnMegacoCommand c;
    znMegacoAddCommandConstruct(&c, &t1.id);
    ZnMegacoContextId id;
    znMegacoContextIdConstruct(&id, 1);
    ZnMegacoAction action;
    znMegacoActionConstruct(&action, &id);
    znMegacoActionAddCommand(&action, &c);
    znMegacoCommandDestruct(&c);
    ZnMegacoTransaction t;
    znMegacoTransactionConstruct(&t);
    znMegacoTransactionAddAction(&t, &action);
    znMegacoActionDestruct(&action);

    char buffer[8];
    ZnTextStream ts;
    // The stream writes into the caller's 8-byte array and cannot grow, so the transaction does
    // not fit and the stream state becomes -1.
    znTextStreamConstructBuffer(&ts, sizeof buffer, buffer);
    znMegacoTransactionEncode(&t, &ts, 1);
    EXPECT_EQ(znTextStreamGetState(&ts), -1);
    znTextStreamDestruct(&ts);
    znMegacoTransactionDestruct(&t);
}

} // namespace
