/*
 * Checks the entry points that encode whole transactions, replies, headers, pending, response
 * acknowledgements and message errors, comparing their text in both forms. The run helper opens no
 * ZnMegacoEncodeScope, because these entry points take the form as their last argument. On failure
 * it returns an empty string and hands the stream state back through stateOut. Item and Tid tie a
 * package item or termination id to a C++ scope, so the destruct call runs when that scope ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "megaco/common/parser/znmegacoencoder.h"

namespace {

template <typename Encode>
std::string run(Encode&& encode, int32_t* stateOut = nullptr)
{
    ZnTextStream ts;
    znTextStreamConstruct(&ts, 0, &znDefaultAlloc);
    encode(&ts);
    const int32_t state = znTextStreamGetState(&ts);
    if (stateOut != nullptr) {
        *stateOut = state;
    }
    // The text is taken by buffer and length, not up to a terminator, and only when the state is
    // 0.
    std::string out = state == 0 ? std::string(znTextStreamGetBuffer(&ts), znTextStreamGetLength(&ts)) : "";
    znTextStreamDestruct(&ts);
    return out;
}

// Owns one package item for the enclosing scope; a package "al" and name "of" is written as al/of.
struct Item {
    ZnMegacoPackageItem item;
    Item(const char* package, const char* name) { znMegacoPackageItemConstruct(&item, package, name); }
    ~Item() { znMegacoPackageItemDestruct(&item); }
};

// Owns one termination id for the enclosing scope, so tests need no matching destruct call.
struct Tid {
    ZnMegacoTerminationId id;
    explicit Tid(const char* text) { znMegacoTerminationIdConstruct(&id, text); }
    ~Tid() { znMegacoTerminationIdDestruct(&id); }
};

// Transaction 5, context 3, Notify of t1 with observed events 1 {al/of}.
void buildNotify(ZnMegacoTransaction* t, uint32_t observed)
{
    Item of("al", "of");
    Tid t1("t1");
    ZnMegacoObservedEventsDescriptor oe;
    znMegacoObservedEventsDescriptorConstruct(&oe, 1);
    // observed is the number of al/of events added; 0 leaves the descriptor empty, which the
    // NotifyWithoutObservedEvents test relies on.
    for (uint32_t i = 0; i < observed; ++i) {
        // A default-constructed time stamp, which the expected text shows is not written: the
        // event encodes as plain al/of.
        ZnMegacoTimeStamp stamp;
        znMegacoTimeStampConstruct(&stamp);
        ZnMegacoObservedEvent e;
        znMegacoObservedEventConstruct(&e, &of.item, &stamp);
        znMegacoObservedEventsDescriptorAddEvent(&oe, &e);
        znMegacoObservedEventDestruct(&e);
    }
    ZnMegacoCommand notify;
    znMegacoNotifyCommandConstruct(&notify, &t1.id, &oe);
    ZnMegacoContextId context;
    znMegacoContextIdConstruct(&context, 3);
    ZnMegacoAction action;
    znMegacoActionConstruct(&action, &context);
    znMegacoActionAddCommand(&action, &notify);
    // The caller's transaction is constructed here, so the caller must not construct it first and
    // must destruct it afterwards.
    znMegacoTransactionConstruct(t);
    znMegacoTransactionSetId(t, 5);
    znMegacoTransactionAddAction(t, &action);
    znMegacoActionDestruct(&action);
    znMegacoCommandDestruct(&notify);
    znMegacoObservedEventsDescriptorDestruct(&oe);
}

TEST(EncoderMessage, NotifyRequestBothForms)
{
    ZnMegacoTransaction t;
    buildNotify(&t, 1);
    // Compact form puts the whole transaction on one line; the long form indents each nesting
    // level by one tab and closes each level on its own line.
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoTransactionEncode(&t, ts, 1); }), "T=5{C=3{N=t1{OE=1{al/of}}}}\n");
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoTransactionEncode(&t, ts, 0); }),
              "Transaction=5{\n\tContext=3{\n\t\tNotify=t1{ObservedEvents=1{al/of}}\n\t}\n}\n");
    znMegacoTransactionDestruct(&t);
}

TEST(EncoderMessage, NotifyWithoutObservedEventsFailsWithStateTwo)
{
    ZnMegacoTransaction t;
    buildNotify(&t, 0);
    int32_t state = 0;
    run([&](ZnTextStream* ts) { znMegacoTransactionEncode(&t, ts, 1); }, &state);
    // A Notify needs at least one observed event; without one, encoding fails with state 2, which
    // run hands back through stateOut.
    EXPECT_EQ(state, 2);
    znMegacoTransactionDestruct(&t);
}

TEST(EncoderMessage, NotifyReplyBothFormsAndASecondCommandReply)
{
    Tid t1("t1");
    Tid t2("t2");
    ZnMegacoContextId context;
    znMegacoContextIdConstruct(&context, 3);
    ZnMegacoActionReply action;
    znMegacoActionReplyConstruct(&action, &context);
    ZnMegacoCommandReply notify;
    znMegacoCommandReplyConstruct(&notify, ZN_MEGACOCOMMANDTYPE_NOTIFY, &t1.id);
    znMegacoActionReplyAddCommandReply(&action, &notify);
    znMegacoCommandReplyDestruct(&notify);
    ZnMegacoTransactionReply reply;
    znMegacoTransactionReplyConstruct(&reply, 5);
    znMegacoTransactionReplyAddActionReply(&reply, &action);

    // A command reply with nothing beyond its termination id is written as N=t1, with no braces.
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoTransactionReplyEncode(&reply, ts, 1); }), "P=5{C=3{N=t1}}\n");
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoTransactionReplyEncode(&reply, ts, 0); }),
              "Reply=5{\n\tContext=3{\n\t\tNotify=t1\n\t}\n}\n");

    ZnMegacoCommandReply add;
    znMegacoCommandReplyConstruct(&add, ZN_MEGACOCOMMANDTYPE_ADD, &t2.id);
    znMegacoActionReplyAddCommandReply(&action, &add);
    znMegacoCommandReplyDestruct(&add);
    // The reply is destructed and rebuilt from the action that now holds both command replies, so
    // the encodings below cover two.
    znMegacoTransactionReplyDestruct(&reply);
    znMegacoTransactionReplyConstruct(&reply, 5);
    znMegacoTransactionReplyAddActionReply(&reply, &action);
    // In long form the two command replies are joined by ", " plus a line break and two tabs, so
    // the first line ends with a trailing space.
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoTransactionReplyEncode(&reply, ts, 0); }),
              "Reply=5{\n\tContext=3{\n\t\tNotify=t1, \n\t\tAdd=t2\n\t}\n}\n");
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoTransactionReplyEncode(&reply, ts, 1); }), "P=5{C=3{N=t1,A=t2}}\n");

    znMegacoTransactionReplySetImmAckRequired(&reply, 1);
    // ImmAckRequired is written first inside the reply braces, as IA, before the action replies.
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoTransactionReplyEncode(&reply, ts, 1); }),
              "P=5{IA,C=3{N=t1,A=t2}}\n");
    znMegacoTransactionReplyDestruct(&reply);

    // Only the flag: no separator is left hanging before the closing brace.
    znMegacoTransactionReplyConstruct(&reply, 6);
    znMegacoTransactionReplySetImmAckRequired(&reply, 1);
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoTransactionReplyEncode(&reply, ts, 1); }), "P=6{IA}\n");
    // The long form still breaks the line before the closing brace.
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoTransactionReplyEncode(&reply, ts, 0); }),
              "Reply=6{ImmAckRequired\n}\n");
    znMegacoTransactionReplyDestruct(&reply);
    znMegacoActionReplyDestruct(&action);
}

TEST(EncoderMessage, ModifyWithModeAndEvents)
{
    Tid t1("t1");
    Item on("al", "on");
    ZnMegacoCommand modify;
    znMegacoModifyCommandConstruct(&modify, &t1.id);
    ZnMegacoMediaDescriptor media;
    znMegacoMediaDescriptorConstruct(&media);
    ZnMegacoStreamDescriptor stream;
    znMegacoStreamDescriptorConstruct(&stream, 1);
    znMegacoStreamDescriptorSetMode(&stream, ZN_MEGACOSTREAMMODE_SENDRECV);
    znMegacoMediaDescriptorAddStream(&media, &stream);
    znMegacoStreamDescriptorDestruct(&stream);
    znMegacoModifyCommandSetMedia(&modify, &media);
    znMegacoMediaDescriptorDestruct(&media);
    ZnMegacoEventsDescriptor events;
    znMegacoEventsDescriptorConstruct(&events, 2);
    ZnMegacoRequestedEvent e;
    znMegacoRequestedEventConstruct(&e, &on.item);
    znMegacoEventsDescriptorAddEvent(&events, &e);
    znMegacoRequestedEventDestruct(&e);
    znMegacoModifyCommandSetEvents(&modify, &events);
    znMegacoEventsDescriptorDestruct(&events);

    ZnMegacoContextId context;
    znMegacoContextIdConstruct(&context, 1);
    ZnMegacoAction action;
    znMegacoActionConstruct(&action, &context);
    znMegacoActionAddCommand(&action, &modify);
    ZnMegacoTransaction t;
    znMegacoTransactionConstruct(&t);
    znMegacoTransactionSetId(&t, 7);
    znMegacoTransactionAddAction(&t, &action);

    // With the wrap flag at 0 the single stream of id 1 is unwrapped, and Media and Events are
    // joined by a comma inside MF=t1.
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoTransactionEncode(&t, ts, 1); }),
              "T=7{C=1{MF=t1{M{O{MO=SR}},E=2{al/on}}}}\n");
    // In long form the contents of Media are not indented, while its closing brace sits after
    // three tabs, matching Media's own depth under a command inside a context.
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoTransactionEncode(&t, ts, 0); }),
              "Transaction=7{\n\tContext=1{\n\t\tModify=t1{\n\t\t\tMedia{\nLocalControl{Mode=SendReceive}\n\t\t\t},"
              "\n\t\t\tEvents=2{al/on}\n\t\t}\n\t}\n}\n");

    // The wrap flag is process-wide, so it is reset right after this check to keep later tests on
    // the default.
    znMegacoEncoderSetStreamWrap(1);
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoTransactionEncode(&t, ts, 1); }),
              "T=7{C=1{MF=t1{M{ST=1{O{MO=SR}}},E=2{al/on}}}}\n");
    znMegacoEncoderSetStreamWrap(0);

    znMegacoTransactionDestruct(&t);
    znMegacoActionDestruct(&action);
    znMegacoCommandDestruct(&modify);
}

TEST(EncoderMessage, HeaderPendingAckAndError)
{
    ZnMegacoEntityAddress mId;
    znMegacoEntityAddressConstruct(&mId, "192.0.2.1", "", 2944);
    // The second argument is the version written after "!/" or "MEGACO/", followed by a space and
    // the mId.
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoMessageHeaderEncode(&mId, 1, ts, 1); }), "!/1 [192.0.2.1]:2944\n");
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoMessageHeaderEncode(&mId, 1, ts, 0); }),
              "MEGACO/1 [192.0.2.1]:2944\n");
    znMegacoEntityAddressDestruct(&mId);

    // Pending carries only the transaction id, with empty braces in both forms.
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoTransactionPendingEncode(42, ts, 1); }), "PN=42{}\n");
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoTransactionPendingEncode(42, ts, 0); }), "Pending=42{}\n");

    ZnMegacoResponseAck ack;
    znMegacoResponseAckConstruct(&ack);
    // An ack with no ids writes nothing at all, not even K{}.
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoResponseAckEncode(&ack, ts, 1); }), "");
    znMegacoResponseAckAddId(&ack, 3);
    znMegacoResponseAckAddRange(&ack, 5, 7);
    // A single id prints as 3 and a range as first-last, 5-7.
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoResponseAckEncode(&ack, ts, 1); }), "K{3,5-7}\n");
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoResponseAckEncode(&ack, ts, 0); }),
              "TransactionResponseAck{3, 5-7}\n");
    znMegacoResponseAckDestruct(&ack);

    ZnMegacoErrorDescriptor error;
    znMegacoErrorDescriptorConstructWithCode(&error, 400, "Syntax error in \"message\"");
    // Double quotes inside the error text become single quotes, so the whole text fits within one
    // quoted string.
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoMessageErrorEncode(&error, ts, 1); }),
              "ER=400{\"Syntax error in 'message'\"}\n");
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoMessageErrorEncode(&error, ts, 0); }),
              "Error=400{\"Syntax error in 'message'\"}\n");
    znMegacoErrorDescriptorDestruct(&error);
    znMegacoErrorDescriptorConstructWithCode(&error, 0, "");
    // Code 0 with empty text writes no quoted string, leaving empty braces.
    EXPECT_EQ(run([&](ZnTextStream* ts) { znMegacoMessageErrorEncode(&error, ts, 1); }), "ER=0{}\n");
    znMegacoErrorDescriptorDestruct(&error);
}

TEST(EncoderMessage, EntryPointsPutTheCallersUserWordBack)
{
    ZnTextStream ts;
    znTextStreamConstruct(&ts, 0, &znDefaultAlloc);
    int mine = 0;
    znTextStreamSetUserData(&ts, &mine);
    ZnMegacoTransaction t;
    buildNotify(&t, 1);
    znMegacoTransactionEncode(&t, &ts, 1);
    // Whatever the encoder does with the stream's user data while encoding, the pointer the caller
    // set must be there afterwards.
    EXPECT_EQ(znTextStreamGetUserData(&ts), &mine);
    znMegacoTransactionDestruct(&t);
    znTextStreamDestruct(&ts);
}

} // namespace
