/*
 * Tests the command, action and transaction objects and their reply counterparts. They check which
 * payload each command constructor sets up, that setters and copy calls keep their own copies of
 * the arguments, how a reply is derived from a received command, and which type-bound calls assert
 * on a command of the wrong type. The fixture gives each test a plain and a wildcard termination
 * id to build commands on. Most objects take the fixture's CountingAlloc; tests that copy onto a
 * second allocator then check that the first has no live blocks left, which shows the copy shares
 * no memory with its source.
 */
#include "megaco/common/parser/znmegacoobjects.h"
#include "megaco/common/parser/znmegacoreply.h"
#include "megaco/common/parser/znmegacotransaction.h"

#include <gtest/gtest.h>

#include "megaco/tests/znmegacotesthelp.h"
#include "testing/counting_alloc.h"

namespace {

// line and wild live for one test: built in SetUp, destructed in TearDown.
class CommandFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        znMegacoTerminationIdConstruct(&line, "line/1");
        znMegacoTerminationIdConstruct(&wild, "line/*");
    }
    void TearDown() override
    {
        znMegacoTerminationIdDestruct(&line);
        znMegacoTerminationIdDestruct(&wild);
    }
    // Builds an observed events descriptor with the given request id and one event named al/of
    // with a default timestamp. The name and the event are destructed right after they are added,
    // so the descriptor has to keep its own copies. The caller destructs the descriptor.
    void observedOne(ZnMegacoObservedEventsDescriptor* d, uint32_t requestId)
    {
        znMegacoObservedEventsDescriptorConstructA(d, requestId, alloc.get());
        ZnMegacoPackageItem name;
        znMegacoPackageItemConstruct(&name, "al", "of");
        ZnMegacoTimeStamp ts;
        znMegacoTimeStampConstruct(&ts);
        ZnMegacoObservedEvent o;
        znMegacoObservedEventConstructA(&o, &name, &ts, alloc.get());
        znMegacoObservedEventsDescriptorAddEvent(d, &o);
        znMegacoObservedEventDestruct(&o);
        znMegacoPackageItemDestruct(&name);
    }

    CountingAlloc alloc;
    ZnMegacoTerminationId line;
    ZnMegacoTerminationId wild;
};

TEST_F(CommandFixture, ConstructorsGiveEachTypeItsPayload)
{
    ZnMegacoCommand add;
    znMegacoAddCommandConstructA(&add, &line, alloc.get());
    // An Add command starts bare: not optional, no wildcard response, audit mask 0 and no
    // descriptor set.
    EXPECT_EQ(znMegacoCommandGetType(&add), ZN_MEGACOCOMMANDTYPE_ADD);
    EXPECT_STREQ(znMegacoTerminationIdGetId(znMegacoCommandGetTerminationId(&add)), "line/1");
    EXPECT_EQ(znMegacoCommandIsOptional(&add), 0u);
    EXPECT_EQ(znMegacoCommandIsWildcardResponse(&add), 0u);
    EXPECT_EQ(znMegacoAuditDescriptorGetMask(znMegacoAddCommandGetAudit(&add)), 0u);
    EXPECT_EQ(znMegacoMediaDescriptorIsSet(znMegacoAddCommandGetMedia(&add)), 0);
    EXPECT_EQ(znMegacoModemDescriptorIsSet(znMegacoAddCommandGetModem(&add)), 0);
    EXPECT_EQ(znMegacoMuxDescriptorIsSet(znMegacoAddCommandGetMux(&add)), 0);
    EXPECT_EQ(znMegacoEventsDescriptorIsSet(znMegacoAddCommandGetEvents(&add)), 0);
    EXPECT_EQ(znMegacoSignalsDescriptorIsSet(znMegacoAddCommandGetSignals(&add)), 0);
    EXPECT_EQ(znMegacoDigitMapDescriptorIsSet(znMegacoAddCommandGetDigitMap(&add)), 0);
    EXPECT_EQ(znMegacoEventBufferDescriptorIsSet(znMegacoAddCommandGetEventBuffer(&add)), 0);
    znMegacoAddCommandDestruct(&add);

    ZnMegacoCommand sub;
    znMegacoSubtractCommandConstructA(&sub, &line, alloc.get());
    // Unlike Add, a Subtract starts with audit mask 64; SetAudit with a 0 mask replaces it.
    EXPECT_EQ(znMegacoAuditDescriptorGetMask(znMegacoSubtractCommandGetAudit(&sub)), 64u);
    ZnMegacoAuditDescriptor none;
    znMegacoAuditDescriptorConstruct(&none, 0);
    znMegacoSubtractCommandSetAudit(&sub, &none);
    EXPECT_EQ(znMegacoAuditDescriptorGetMask(znMegacoSubtractCommandGetAudit(&sub)), 0u);
    znMegacoSubtractCommandDestruct(&sub);

    ZnMegacoAuditDescriptor media;
    znMegacoAuditDescriptorConstruct(&media, 4);
    ZnMegacoCommand audit;
    // AuditCap takes its audit descriptor at construction and keeps its mask, here 4.
    znMegacoAuditCapCommandConstructA(&audit, &line, &media, alloc.get());
    EXPECT_EQ(znMegacoAuditDescriptorGetMask(znMegacoAuditCapCommandGetAudit(&audit)), 4u);
    znMegacoAuditCapCommandDestruct(&audit);

    ZnMegacoServiceChangeDescriptor sc;
    znMegacoServiceChangeDescriptorConstructA(&sc, alloc.get());
    znMegacoServiceChangeDescriptorSetMethod(&sc, ZN_MEGACOSERVICECHANGEMETHOD_RESTART);
    znMegacoServiceChangeDescriptorSetReason(&sc, 901);
    ZnMegacoTerminationId root;
    znMegacoTerminationIdConstructRoot(&root);
    ZnMegacoCommand change;
    znMegacoServiceChangeCommandConstructA(&change, &root, &sc, alloc.get());
    // The descriptor and root id are destructed before the command is read, so the command holds
    // its own copies; the reason 901 and the root id still read back.
    znMegacoServiceChangeDescriptorDestruct(&sc);
    znMegacoTerminationIdDestruct(&root);
    EXPECT_EQ(znMegacoServiceChangeDescriptorGetReason(znMegacoServiceChangeCommandGetServiceChange(&change)), 901u);
    EXPECT_EQ(znMegacoTerminationIdIsRoot(znMegacoCommandGetTerminationId(&change)), 1);
    znMegacoServiceChangeCommandDestruct(&change);
}

TEST_F(CommandFixture, NotifyCopiesAreIndependent)
{
    ZnMegacoObservedEventsDescriptor observed;
    observedOne(&observed, 77);
    ZnMegacoCommand notify;
    znMegacoNotifyCommandConstructA(&notify, &line, &observed, alloc.get());
    // The observed events go away at once, so the notify must have copied them.
    znMegacoObservedEventsDescriptorDestruct(&observed);
    EXPECT_EQ(znMegacoErrorDescriptorIsSet(znMegacoNotifyCommandGetError(&notify)), 0);

    CountingAlloc other;
    ZnMegacoCommand copy;
    // The copy is made on a second allocator. Setting an error and clearing the events on it must
    // leave the original untouched, as the checks after it show.
    znMegacoNotifyCommandConstructCopy(&copy, &notify, other.get());
    ZnMegacoErrorDescriptor error;
    znMegacoErrorDescriptorConstructWithCode(&error, 510, "Insufficient resources");
    znMegacoNotifyCommandSetError(&copy, &error);
    znMegacoErrorDescriptorDestruct(&error);
    znMegacoObservedEventsDescriptorClear(znMegacoNotifyCommandGetObservedEvents(&copy));

    EXPECT_EQ(znMegacoErrorDescriptorIsSet(znMegacoNotifyCommandGetError(&notify)), 0);
    EXPECT_EQ(znMegacoObservedEventsDescriptorGetNumEvents(znMegacoNotifyCommandGetObservedEvents(&notify)), 1u);
    EXPECT_EQ(znMegacoObservedEventsDescriptorGetRequestId(znMegacoNotifyCommandGetObservedEvents(&copy)), 77u);
    EXPECT_EQ(znMegacoErrorDescriptorGetCode(znMegacoNotifyCommandGetError(&copy)), 510);
    // Assigning from the original brings back one event and no error; copying the command onto
    // itself must then leave that state unchanged.
    znMegacoNotifyCommandCopy(&copy, &notify);
    znMegacoNotifyCommandCopy(&copy, &copy);
    EXPECT_EQ(znMegacoObservedEventsDescriptorGetNumEvents(znMegacoNotifyCommandGetObservedEvents(&copy)), 1u);
    EXPECT_EQ(znMegacoErrorDescriptorIsSet(znMegacoNotifyCommandGetError(&copy)), 0);
    znMegacoNotifyCommandDestruct(&notify);
    znMegacoNotifyCommandDestruct(&copy);
}

TEST_F(CommandFixture, SettersCopyAndSignalsAreMarkedPresent)
{
    ZnMegacoCommand modify;
    znMegacoModifyCommandConstructA(&modify, &line, alloc.get());
    ZnMegacoSignalsDescriptor empty;
    znMegacoSignalsDescriptorConstructA(&empty, alloc.get());
    // Setting even an empty signals descriptor marks the command's signals as present.
    znMegacoModifyCommandSetSignals(&modify, &empty);
    EXPECT_EQ(znMegacoSignalsDescriptorIsSet(znMegacoModifyCommandGetSignals(&modify)), 1);
    EXPECT_EQ(znMegacoSignalsDescriptorIsSet(&empty), 0) << "the argument is copied, not changed";
    znMegacoSignalsDescriptorDestruct(&empty);
    // For a Modify command, the events-modify getter and the plain events getter return the same
    // descriptor.
    EXPECT_EQ(znMegacoModifyCommandGetEventsModify(&modify), znMegacoModifyCommandGetEvents(&modify));

    ZnMegacoEventsDescriptor events;
    znMegacoEventsDescriptorConstructA(&events, 12, alloc.get());
    // The Amm setters serve Add, Move and Modify alike, as the assertion checked in the death test
    // lists, so this one sets the Modify's events.
    znMegacoAmmCommandSetEvents(&modify, &events);
    znMegacoEventsDescriptorDestruct(&events);
    EXPECT_EQ(znMegacoEventsDescriptorGetRequestId(znMegacoModifyCommandGetEvents(&modify)), 12u);

    ZnMegacoCommand move;
    znMegacoMoveCommandConstructA(&move, &line, alloc.get());
    ZnMegacoAuditDescriptor audit;
    znMegacoAuditDescriptorConstruct(&audit, 4);
    znMegacoAmmCommandSetAudit(&move, &audit);
    ZnMegacoSignalsDescriptor signals;
    znMegacoSignalsDescriptorConstructA(&signals, alloc.get());
    znMegacoAmmCommandSetSignals(&move, &signals);
    znMegacoSignalsDescriptorDestruct(&signals);
    EXPECT_EQ(znMegacoAuditDescriptorGetMask(znMegacoMoveCommandGetAudit(&move)), 4u);
    EXPECT_EQ(znMegacoSignalsDescriptorIsSet(znMegacoMoveCommandGetSignals(&move)), 1);
    znMegacoCommandSetOptional(&move, 1);
    znMegacoCommandSetWildcardResponse(&move, 1);
    // The termination is switched to the wildcard id, which the copy must carry over.
    znMegacoCommandSetTerminationId(&move, &wild);

    ZnMegacoCommand moved;
    znMegacoMoveCommandConstructA(&moved, &line, alloc.get());
    // Assigning onto a Move that already exists overwrites its flags, termination and audit with
    // those of move.
    znMegacoMoveCommandCopy(&moved, &move);
    EXPECT_EQ(znMegacoCommandIsOptional(&moved), 1u);
    EXPECT_EQ(znMegacoCommandIsWildcardResponse(&moved), 1u);
    EXPECT_STREQ(znMegacoTerminationIdGetId(znMegacoCommandGetTerminationId(&moved)), "line/*");
    EXPECT_EQ(znMegacoAuditDescriptorGetMask(znMegacoMoveCommandGetAudit(&moved)), 4u);
    znMegacoMoveCommandDestruct(&move);
    znMegacoMoveCommandDestruct(&moved);
    znMegacoModifyCommandDestruct(&modify);
}

// Each type-bound call asserts on the command type. EXPECT_DEATH runs it in a child process and
// matches the message against a pattern built from the function name and the asserted condition.
TEST_F(CommandFixture, TypeBoundOperationsStopOnAnotherType)
{
    ZnMegacoCommand add;
    // These constructors take no allocator, and the generic destructor at the end frees either
    // type.
    znMegacoAddCommandConstruct(&add, &line);
    ZnMegacoCommand sub;
    znMegacoSubtractCommandConstruct(&sub, &line);
    EXPECT_DEATH(znMegacoNotifyCommandGetError(&add),
                 znTestAssertionPattern("znMegacoNotifyCommandGetError", "x->type == ZN_MEGACOCOMMANDTYPE_NOTIFY"));
    // The check is on the source s: add is not a ServiceChange, so the copy stops before it writes
    // into sub.
    EXPECT_DEATH(znMegacoServiceChangeCommandConstructCopy(&sub, &add, &znDefaultAlloc),
                 znTestAssertionPattern("znMegacoServiceChangeCommandConstructCopy",
                                        "s->type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE"));
    // Copy requires both destination and source to be Add; here the source is a Subtract.
    EXPECT_DEATH(znMegacoAddCommandCopy(&add, &sub),
                 znTestAssertionPattern("znMegacoAddCommandCopy",
                                        "d->type == ZN_MEGACOCOMMANDTYPE_ADD && s->type == ZN_MEGACOCOMMANDTYPE_ADD"));
    ZnMegacoMediaDescriptor media;
    znMegacoMediaDescriptorConstruct(&media);
    // Subtract is not among Add, Move and Modify, so the Amm setter stops.
    EXPECT_DEATH(znMegacoAmmCommandSetMedia(&sub, &media),
                 znTestAssertionPattern("znMegacoAmmCommandSetMedia",
                                        "(x)->type == ZN_MEGACOCOMMANDTYPE_ADD || (x)->type == "
                                        "ZN_MEGACOCOMMANDTYPE_MOVE || (x)->type == ZN_MEGACOCOMMANDTYPE_MODIFY"));
    znMegacoMediaDescriptorDestruct(&media);
    znMegacoCommandDestruct(&add);
    znMegacoCommandDestruct(&sub);
}

TEST_F(CommandFixture, ActionsAndTransactionsCopyDeeply)
{
    ZnMegacoContextId choose;
    znMegacoContextIdConstructSpecial(&choose, ZN_MEGACOCONTEXTID_CHOOSE);
    ZnMegacoAction action;
    znMegacoActionConstructA(&action, &choose, alloc.get());
    EXPECT_EQ(znMegacoContextPropertiesIsEmpty(znMegacoActionGetContextProperties(&action)), 1);
    // An action starts with empty context properties, priority -1 and context audit 0. After the
    // priority is set to 0 below, the properties are no longer empty, so -1 and not 0 marks an
    // absent priority.
    EXPECT_EQ(znMegacoContextPropertiesGetPriority(znMegacoActionGetContextProperties(&action)), -1);
    EXPECT_EQ(znMegacoActionGetContextAudit(&action), 0u);
    ZnMegacoCommand add;
    znMegacoAddCommandConstructA(&add, &line, alloc.get());
    // The same command is added five times; each add stores an element of its own, since the
    // command is destructed afterwards and all five still read back in the copy.
    for (int i = 0; i < 5; ++i) {
        znMegacoActionAddCommand(&action, &add);
    }
    znMegacoAddCommandDestruct(&add);
    ZnMegacoContextProperties props;
    znMegacoContextPropertiesConstructA(&props, alloc.get());
    znMegacoContextPropertiesSetPriority(&props, 0);
    EXPECT_EQ(znMegacoContextPropertiesIsEmpty(&props), 0) << "priority 0 is given";
    znMegacoContextPropertiesSetEmergency(&props, 1);
    znMegacoActionSetContextProperties(&action, &props);
    znMegacoContextPropertiesDestruct(&props);
    // Audit bits 1 and 4 combine to 5, the value checked on the copy.
    znMegacoActionSetContextAudit(&action, 1 | 4);

    ZnMegacoTransaction t;
    znMegacoTransactionConstructA(&t, alloc.get());
    // A transaction built without an id reads back id 0.
    EXPECT_EQ(znMegacoTransactionGetId(&t), 0u);
    znMegacoTransactionSetId(&t, 4711);
    znMegacoTransactionAddAction(&t, &action);
    // The action is added twice and then destructed, so the transaction holds two separate copies.
    znMegacoTransactionAddAction(&t, &action);
    znMegacoActionDestruct(&action);

    CountingAlloc other;
    ZnMegacoTransaction copy;
    znMegacoTransactionConstructCopy(&copy, &t, other.get());
    znMegacoTransactionDestruct(&t);
    // No live blocks on the first allocator means the action, commands, properties and transaction
    // all returned their memory, so the copy lives entirely on other.
    EXPECT_EQ(alloc.liveBlocks(), 0u);
    EXPECT_EQ(znMegacoTransactionGetId(&copy), 4711u);
    ASSERT_EQ(znMegacoTransactionGetActionListSize(&copy), 2u);
    // Index 1 is the second of the two actions; its context id, five commands, emergency flag and
    // audit 5 all came through the copy.
    const ZnMegacoAction* kept = znMegacoTransactionGetActionListElem(&copy, 1);
    EXPECT_EQ(znMegacoContextIdGetType(znMegacoActionGetContextId(kept)), ZN_MEGACOCONTEXTID_CHOOSE);
    EXPECT_EQ(znMegacoActionGetCommandListSize(kept), 5u);
    EXPECT_STREQ(znMegacoTerminationIdGetId(
                     znMegacoCommandGetTerminationId(znMegacoActionGetCommandListElem(kept, 4))),
                 "line/1");
    EXPECT_EQ(znMegacoContextPropertiesIsEmergency(znMegacoActionGetContextProperties(kept)), 1u);
    EXPECT_EQ(znMegacoActionGetContextAudit(kept), 5u);
    // The element getter returns a pointer the caller may change: clearing the first action's
    // commands works in place inside the copy.
    znMegacoActionClearCommands(znMegacoTransactionGetActionListElem(&copy, 0));
    EXPECT_EQ(znMegacoActionGetCommandListSize(znMegacoTransactionGetActionListElem(&copy, 0)), 0u);

    ZnMegacoTransaction assigned;
    znMegacoTransactionConstructWithIdA(&assigned, 9, other.get());
    // Assignment replaces the target's id 9 and its empty action list with those of copy.
    znMegacoTransactionCopy(&assigned, &copy);
    EXPECT_EQ(znMegacoTransactionGetId(&assigned), 4711u);
    EXPECT_EQ(znMegacoTransactionGetActionListSize(&assigned), 2u);
    znMegacoTransactionDestruct(&copy);
    znMegacoTransactionDestruct(&assigned);
}

TEST_F(CommandFixture, RepliesFromReceivedCommands)
{
    // For each case: the command type, the audit mask it carries, whether the reply is expected as
    // a list of terminations, and the audit mask the reply should hold.
    struct Case {
        ZnMegacoCommandType type;
        uint32_t mask;
        int termList;
        uint32_t replyMask;
    };
    // Traced: AuditVal and AuditCap with mask 0 give a termination list reply. AuditVal with mask
    // 4 gives a single-termination reply keeping mask 4. Subtract's 64 and Add's 0 are what those
    // constructors set, since they take no audit here. Modify gets mask 8 through the Amm setter
    // and the reply keeps it.
    const Case cases[] = {
        {ZN_MEGACOCOMMANDTYPE_AUDITVAL, 0, 1, 0}, {ZN_MEGACOCOMMANDTYPE_AUDITVAL, 4, 0, 4},
        {ZN_MEGACOCOMMANDTYPE_AUDITCAP, 0, 1, 0}, {ZN_MEGACOCOMMANDTYPE_SUBTRACT, 64, 0, 64},
        {ZN_MEGACOCOMMANDTYPE_ADD, 0, 0, 0},      {ZN_MEGACOCOMMANDTYPE_MODIFY, 8, 0, 8},
    };
    for (const auto& c : cases) {
        ZnMegacoCommand command;
        ZnMegacoAuditDescriptor audit;
        znMegacoAuditDescriptorConstruct(&audit, c.mask);
        switch (c.type) {
        case ZN_MEGACOCOMMANDTYPE_AUDITVAL:
            znMegacoAuditValCommandConstructA(&command, &wild, &audit, alloc.get());
            break;
        case ZN_MEGACOCOMMANDTYPE_AUDITCAP:
            znMegacoAuditCapCommandConstructA(&command, &wild, &audit, alloc.get());
            break;
        case ZN_MEGACOCOMMANDTYPE_SUBTRACT:
            znMegacoSubtractCommandConstructA(&command, &wild, alloc.get());
            break;
        case ZN_MEGACOCOMMANDTYPE_ADD:
            znMegacoAddCommandConstructA(&command, &wild, alloc.get());
            break;
        default:
            znMegacoModifyCommandConstructA(&command, &wild, alloc.get());
            znMegacoAmmCommandSetAudit(&command, &audit);
            break;
        }
        ZnMegacoCommandReply reply;
        // The command is destructed right after the reply is built, so the reply holds copies of
        // what it took from it.
        znMegacoCommandReplyConstructFromCommandA(&reply, &command, alloc.get());
        znMegacoCommandDestruct(&command);
        EXPECT_EQ(znMegacoCommandReplyGetType(&reply), c.type);
        // The type and mask are printed so that a failure names its case.
        EXPECT_EQ(znMegacoCommandReplyIsTermList(&reply), c.termList) << c.type << "/" << c.mask;
        EXPECT_EQ(znMegacoErrorDescriptorIsSet(znMegacoCommandReplyGetError(&reply)), 0);
        if (c.termList) {
            ZnMegacoTerminationId id;
            znMegacoTerminationIdConstruct(&id, "line/2");
            // A list reply accepts terminations in any number, in order, whatever the command's
            // wildcard was.
            znMegacoCommandReplyAddTermination(&reply, &line);
            znMegacoCommandReplyAddTermination(&reply, &id);
            znMegacoTerminationIdDestruct(&id);
            ASSERT_EQ(znMegacoCommandReplyGetTerminationListSize(&reply), 2u);
            EXPECT_STREQ(znMegacoTerminationIdGetId(znMegacoCommandReplyGetTerminationListElem(&reply, 1)), "line/2");
            EXPECT_EQ(znMegacoCommandReplyIsTermAudit(&reply), 0);
        } else {
            // The other replies keep the command's wildcard id and its audit mask, and they count
            // as term audits.
            EXPECT_STREQ(znMegacoTerminationIdGetId(znMegacoCommandReplyGetTerminationId(&reply)), "line/*");
            EXPECT_EQ(znMegacoAuditDescriptorGetMask(znMegacoCommandReplyGetAuditDescriptor(&reply)), c.replyMask);
            EXPECT_EQ(znMegacoCommandReplyIsTermAudit(&reply), 1);
        }
        ZnMegacoCommandReply copy;
        // The copy keeps the list form and both entries after the original is destructed; clearing
        // then empties only the copy.
        znMegacoCommandReplyConstructCopy(&copy, &reply, alloc.get());
        znMegacoCommandReplyDestruct(&reply);
        EXPECT_EQ(znMegacoCommandReplyIsTermList(&copy), c.termList);
        if (c.termList) {
            EXPECT_EQ(znMegacoCommandReplyGetTerminationListSize(&copy), 2u);
            znMegacoCommandReplyClearTerminations(&copy);
            EXPECT_EQ(znMegacoCommandReplyGetTerminationListSize(&copy), 0u);
        }
        znMegacoCommandReplyDestruct(&copy);
    }
}

TEST_F(CommandFixture, NotifyAndServiceChangeRepliesHoldNoReturnedDescriptors)
{
    ZnMegacoObservedEventsDescriptor observed;
    observedOne(&observed, 1);
    ZnMegacoCommand notify;
    znMegacoNotifyCommandConstructA(&notify, &line, &observed, alloc.get());
    znMegacoObservedEventsDescriptorDestruct(&observed);
    ZnMegacoCommandReply reply;
    znMegacoCommandReplyConstructFromCommandA(&reply, &notify, alloc.get());
    znMegacoCommandDestruct(&notify);
    // A Notify reply keeps the command's termination but is neither a term audit nor a term list,
    // so the calls below each assert.
    EXPECT_EQ(znMegacoCommandReplyIsTermAudit(&reply), 0);
    EXPECT_STREQ(znMegacoTerminationIdGetId(znMegacoCommandReplyGetTerminationId(&reply)), "line/1");
    ZnMegacoMediaDescriptor media;
    znMegacoMediaDescriptorConstruct(&media);
    EXPECT_DEATH(znMegacoCommandReplySetMedia(&reply, &media),
                 znTestAssertionPattern("znMegacoCommandReplySetMedia", "znMegacoCommandReplyIsTermAudit(x)"));
    EXPECT_DEATH(znMegacoCommandReplyAddTermination(&reply, &line),
                 znTestAssertionPattern("znMegacoCommandReplyAddTermination", "x->isTermList"));
    EXPECT_DEATH(znMegacoCommandReplyGetServiceChange(&reply),
                 znTestAssertionPattern("znMegacoCommandReplyGetServiceChange",
                                        "x->type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE"));
    // Only AuditVal and AuditCap replies may take the term-list form. The expected message names
    // the allocator form of the constructor.
    EXPECT_DEATH(znMegacoCommandReplyConstructTermList(&reply, ZN_MEGACOCOMMANDTYPE_ADD),
                 znTestAssertionPattern("znMegacoCommandReplyConstructTermListA",
                                        "type == ZN_MEGACOCOMMANDTYPE_AUDITVAL || type == "
                                        "ZN_MEGACOCOMMANDTYPE_AUDITCAP"));
    znMegacoMediaDescriptorDestruct(&media);
    znMegacoCommandReplyDestruct(&reply);

    ZnMegacoTerminationId root;
    znMegacoTerminationIdConstructRoot(&root);
    ZnMegacoCommandReply change;
    // A reply can also be built straight from a type and a termination; the root id is destructed
    // after, so the reply holds its own.
    znMegacoCommandReplyConstructA(&change, ZN_MEGACOCOMMANDTYPE_SVCCHANGE, &root, alloc.get());
    znMegacoTerminationIdDestruct(&root);
    EXPECT_EQ(znMegacoCommandReplyIsTermAudit(&change), 0);
    ZnMegacoServiceChangeDescriptor sc;
    znMegacoServiceChangeDescriptorConstruct(&sc);
    znMegacoServiceChangeDescriptorSetAddress(&sc, "10.0.0.1:2945");
    znMegacoCommandReplySetServiceChange(&change, &sc);
    znMegacoServiceChangeDescriptorDestruct(&sc);
    ZnMegacoCommandReply copy;
    // The address set on the ServiceChange reply still reads back from the copy after the original
    // is destructed.
    znMegacoCommandReplyConstructCopy(&copy, &change, alloc.get());
    znMegacoCommandReplyDestruct(&change);
    EXPECT_STREQ(znMegacoServiceChangeDescriptorGetAddress(znMegacoCommandReplyGetServiceChange(&copy)),
                 "10.0.0.1:2945");
    znMegacoCommandReplyDestruct(&copy);
}

TEST_F(CommandFixture, ActionAndTransactionRepliesCopyDeeply)
{
    ZnMegacoTransaction request;
    znMegacoTransactionConstructWithIdA(&request, 321, alloc.get());
    ZnMegacoTransactionReply treply;
    znMegacoTransactionReplyConstructFromTransactionA(&treply, &request, alloc.get());
    znMegacoTransactionDestruct(&request);
    // A reply built from a request takes its id 321 and starts with no action replies, no
    // immediate ack required and an error with code -1, one that has not been set.
    EXPECT_EQ(znMegacoTransactionReplyGetId(&treply), 321u);
    EXPECT_EQ(znMegacoTransactionReplyGetActionReplyListSize(&treply), 0u);
    EXPECT_EQ(znMegacoTransactionReplyIsImmAckRequired(&treply), 0u);
    EXPECT_EQ(znMegacoErrorDescriptorGetCode(znMegacoTransactionReplyGetError(&treply)), -1);

    ZnMegacoContextId ctx;
    znMegacoContextIdConstruct(&ctx, 17);
    ZnMegacoAction action;
    znMegacoActionConstructA(&action, &ctx, alloc.get());
    ZnMegacoActionReply areply;
    znMegacoActionReplyConstructFromActionA(&areply, &action, alloc.get());
    znMegacoActionDestruct(&action);
    // The action reply takes the action's context id, 17, and outlives the action.
    EXPECT_EQ(znMegacoContextIdGetId(znMegacoActionReplyGetContextId(&areply)), 17u);
    ZnMegacoCommandReply creply;
    znMegacoCommandReplyConstructA(&creply, ZN_MEGACOCOMMANDTYPE_ADD, &line, alloc.get());
    // The command reply is destructed right after it is added, so the action reply holds its own
    // copy.
    znMegacoActionReplyAddCommandReply(&areply, &creply);
    znMegacoCommandReplyDestruct(&creply);

    ZnMegacoActionReply acopy;
    znMegacoActionReplyConstructCopy(&acopy, &areply, alloc.get());
    ZnMegacoErrorDescriptor error;
    znMegacoErrorDescriptorConstructWithCode(&error, 500, "Internal");
    znMegacoCommandReplySetError(znMegacoActionReplyGetCommandReplyListElem(&acopy, 0), &error);
    // The termination getter returns a pointer that can be written, so the copy writes the
    // wildcard into acopy's element in place. The checks below show that neither this nor the
    // error reaches areply.
    znMegacoTerminationIdCopy(znMegacoCommandReplyGetTerminationId(znMegacoActionReplyGetCommandReplyListElem(&acopy, 0)),
                              &wild);
    EXPECT_EQ(znMegacoErrorDescriptorIsSet(
                  znMegacoCommandReplyGetError(znMegacoActionReplyGetCommandReplyListElem(&areply, 0))),
              0);
    EXPECT_STREQ(znMegacoTerminationIdGetId(
                     znMegacoCommandReplyGetTerminationId(znMegacoActionReplyGetCommandReplyListElem(&areply, 0))),
                 "line/1");

    // Both action replies are added and then destructed; error is used for both the command reply
    // and the transaction reply before it is freed.
    znMegacoTransactionReplyAddActionReply(&treply, &areply);
    znMegacoTransactionReplyAddActionReply(&treply, &acopy);
    znMegacoActionReplyDestruct(&areply);
    znMegacoActionReplyDestruct(&acopy);
    znMegacoTransactionReplySetError(&treply, &error);
    znMegacoErrorDescriptorDestruct(&error);
    znMegacoTransactionReplySetImmAckRequired(&treply, 1);

    CountingAlloc other;
    ZnMegacoTransactionReply tcopy;
    znMegacoTransactionReplyConstructCopy(&tcopy, &treply, other.get());
    znMegacoTransactionReplyDestruct(&treply);
    // Once the original is destructed, nothing from the first allocator remains, so tcopy lives
    // only on other.
    EXPECT_EQ(alloc.liveBlocks(), 0u);
    EXPECT_EQ(znMegacoTransactionReplyGetActionReplyListSize(&tcopy), 2u);
    EXPECT_EQ(znMegacoTransactionReplyIsImmAckRequired(&tcopy), 1u);
    EXPECT_EQ(znMegacoErrorDescriptorGetCode(znMegacoTransactionReplyGetError(&tcopy)), 500);
    // The second action reply is the one built from acopy, so its command reply carries error 500.
    const ZnMegacoActionReply* second = znMegacoTransactionReplyGetActionReplyListElem(&tcopy, 1);
    EXPECT_EQ(znMegacoActionReplyGetCommandReplyListSize(second), 1u);
    EXPECT_EQ(znMegacoErrorDescriptorGetCode(
                  znMegacoCommandReplyGetError(znMegacoActionReplyGetCommandReplyListElem(second, 0))),
              500);
    znMegacoTransactionReplyDestruct(&tcopy);
}

} // namespace
