/*
 * Tests the client's "Wex Client" thread through the line event queue. Each test sends commands
 * with mgcMmpClientSendEvent, and the fixture's callbacks record, in order, what the thread hands
 * on. The configuration in force decides which lines exist and what they are named, so tests
 * change it before start or through velcor_config_change. Some tests write to the queue directly,
 * listen to the log, or destruct the client themselves and clear started so TearDown does not
 * destruct it again. The last test checks how event texts map to package events, with no client.
 */
#include <sys/msg.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/kernel/znlog.h"
#include "gateway/tests/endpoint/client_fixture.h"

namespace {

TEST_F(EndpointClientTest, RegisterEventUnregisterReachTheCallbacks)
{
    start();
    mgcMmpClientSendEvent(1, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    mgcMmpClientSendEvent(1, ZN_MMP_CLIENT_CMD_EVENT, "of");
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_EVENT, "on"); // line 0 has no endpoint
    mgcMmpClientSendEvent(1, ZN_MMP_CLIENT_CMD_UNREGISTER, nullptr);
    mgcMmpClientSendEvent(1, ZN_MMP_CLIENT_CMD_EVENT, "on"); // unregistered: nothing
    mgcMmpClientSendEvent(1, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);

    // The final register is the fourth call, so once it is seen, every message before it has been
    // handled.
    auto seen = waitCalls(4);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].kind, "register");
    EXPECT_EQ(seen[0].name, "aaln/1");
    EXPECT_EQ(seen[0].line, 1u);
    EXPECT_EQ(seen[0].packages, "D,G,L");
    EXPECT_EQ(seen[1].kind, "event");
    EXPECT_EQ(seen[1].text, "of");
    EXPECT_EQ(seen[2].kind, "unregister");
    EXPECT_EQ(seen[2].name, "aaln/1");
    EXPECT_EQ(seen[3].kind, "register");
}

// A change that takes a line out of use after its register message was
// sent and before the thread handled it: the line is not registered, and
// the messages after it are handled as ever.
TEST_F(EndpointClientTest, ALineOutOfUseWhenItsRegisterIsHandledIsNotRegistered)
{
    // Sent before start, these messages wait in the queue, and the change below is made before the
    // thread can read either of them.
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    mgcMmpClientSendEvent(1, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    configInForce()->accounts[0].active = 0;
    start();
    auto seen = waitCalls(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, "register");
    EXPECT_EQ(seen[0].name, "aaln/1");
}

TEST_F(EndpointClientTest, SecondRegisterReplacesTheFirst)
{
    start();
    // A second register on the same line gives an unregister of the first endpoint and then a
    // register, so three messages give four calls.
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_EVENT, "5");

    auto seen = waitCalls(4);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].kind, "register");
    EXPECT_EQ(seen[1].kind, "unregister");
    EXPECT_EQ(seen[2].kind, "register");
    EXPECT_EQ(seen[3].kind, "event");
    // Only the survivor is left; the client's own thread is done with the
    // list once the event was delivered.
    EXPECT_EQ(_ZnListZnVoidPtrSize(&client.endpoints), 1u);
}

TEST_F(EndpointClientTest, LinesOutsideTheConfigurationAreDropped)
{
    start();
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    mgcMmpClientSendEvent(2, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    mgcMmpClientSendEvent(-1, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    mgcMmpClientSendEvent(1000, ZN_MMP_CLIENT_CMD_EVENT, "of");
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_EVENT, "fl");

    auto seen = waitCalls(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].name, "aaln/0");
    EXPECT_EQ(seen[1].text, "fl");
}

TEST_F(EndpointClientTest, OneLineConfiguredDropsLineOne)
{
    configInForce()->slic.number_of_lines = 1;
    start();
    mgcMmpClientSendEvent(1, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    auto seen = waitCalls(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].line, 0u);
}

TEST_F(EndpointClientTest, MessageOfAnotherProcessIsNotDelivered)
{
    start();
    struct {
        long mtype;
        ZnMmpClientMsgBody body;
    } foreign{};
    // This type is not the process id, so this process's receive does not take the message.
    foreign.mtype = static_cast<long>(getpid()) + 1;
    foreign.body.line = 0;
    foreign.body.command = ZN_MMP_CLIENT_CMD_REGISTER;
    ASSERT_EQ(msgsnd(znMmpClientQueueGetId(), &foreign, ZN_MMP_CLIENT_MSG_SIZE, IPC_NOWAIT), 0);
    mgcMmpClientSendEvent(1, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);

    auto seen = waitCalls(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "aaln/1");
    // The foreign message is still in the queue, and this call removes it so it does not linger.
    EXPECT_EQ(msgrcv(znMmpClientQueueGetId(), &foreign, ZN_MMP_CLIENT_MSG_SIZE, foreign.mtype, IPC_NOWAIT),
              static_cast<ssize_t>(ZN_MMP_CLIENT_MSG_SIZE));
}

TEST_F(EndpointClientTest, EachMessageReadsTheConfigurationInForce)
{
    start();
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    // This wait makes sure the first register was handled under the old record before the record
    // is changed.
    waitCalls(1);

    // A reconfiguration puts a new record in force.
    velcor_config_change([](velcor_config& next) { configureLines(&next, "line/a", "line/b"); });
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    auto seen = waitCalls(2);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].name, "aaln/0");
    EXPECT_EQ(seen[1].name, "line/a");
}

TEST_F(EndpointClientTest, UnknownCommandIsLoggedWithItsText)
{
    // The default log is saved so it can be restored before the local log is destroyed.
    ZnLog* saved = znLogDefault();
    ZnLog log;
    znLogConstruct(&log);
    znLogSetMask(&log, ZN_LOG_ERROR);
    struct Lines {
        std::mutex mutex;
        std::vector<std::string> texts;
    } lines;
    ZnLogListener listener;
    znLogListenerConstruct(
        &listener, ZN_LOG_ERROR,
        [](const ZnLogRecord* record, void* data) {
            auto* l = static_cast<Lines*>(data);
            std::lock_guard<std::mutex> lock(l->mutex);
            l->texts.push_back(record->text);
        },
        &lines);
    znLogAddListener(&log, &listener);
    znLogSetDefault(&log);

    start();
    // An unknown command; the register after it shows the thread got past it.
    mgcMmpClientSendEvent(0, 7, "odd");
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    waitCalls(1);
    // The client is destructed before the default log is restored and the local log destroyed, and
    // started is cleared so TearDown skips it.
    znMmpClientDestruct(&client);
    started = false;
    znLogSetDefault(saved);
    znLogDestruct(&log);

    EXPECT_NE(std::find(lines.texts.begin(), lines.texts.end(), "znEppClientWrapper: Unknown MMP event odd"),
              lines.texts.end());
}

TEST_F(EndpointClientTest, QueueRemovedUnderTheThreadIsOpenedAgain)
{
    // Removing the queue outside a private IPC namespace would affect every other user of its
    // fixed key.
    if (!g_privateIpcNamespace) {
        GTEST_SKIP() << "needs an IPC namespace of its own (root) to remove the shared queue";
    }
    start();
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    waitCalls(1);
    // The thread is blocked in its receive when the queue goes away.
    ASSERT_EQ(msgctl(znMmpClientQueueGetId(), IPC_RMID, nullptr), 0);
    // This event can reach the thread only if the thread opens the queue again.
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_EVENT, "of");
    auto seen = waitCalls(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text, "of");
}

TEST_F(EndpointClientTest, DestructFreesEndpointsWithoutUnregistering)
{
    start();
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    mgcMmpClientSendEvent(1, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    waitCalls(2);
    // Destructing here, rather than in TearDown, lets the test check the endpoint list and the
    // recorded calls afterwards.
    znMmpClientDestruct(&client);
    started = false;
    EXPECT_EQ(_ZnListZnVoidPtrSize(&client.endpoints), 0u);
    // The calls vector is guarded by the mutex because the thread's callbacks also write to it.
    std::lock_guard<std::mutex> lock(mutex);
    for (const Call& call : calls) {
        EXPECT_NE(call.kind, "unregister");
    }
}

TEST(EndpointEvents, TextsMapToPackageEvents)
{
    struct Case {
        const char* text;
        const char* package;
        const char* event;
        const char* parameter;
    };
    // Case does not matter in matching: "ON" maps to al/on, and "ANS", "ANSBAR" and "AnsAmBar" all
    // map to ctyp/dtone. Only the ctyp and fax events carry a parameter.
    const Case cases[] = {
        {"5", "dd", "d5", nullptr},     {"*", "dd", "ds", nullptr},
        {"#", "dd", "do", nullptr},     {"A", "dd", "dA", nullptr},
        {"of", "al", "of", nullptr},    {"ON", "al", "on", nullptr},
        {"fl", "al", "fl", nullptr},    {"ansam", "ctyp", "dtone", "dtt"},
        {"ANS", "ctyp", "dtone", "dtt"}, {"ANSBAR", "ctyp", "dtone", "dtt"},
        {"AnsAmBar", "ctyp", "dtone", "dtt"}, {"v21FLAG", "ctyp", "dtone", "dtt"},
        {"EOF", "fax", "faxconnchange", "faxconnchng"},
    };
    for (const Case& c : cases) {
        ZnMmpClientEventMap map{};
        ASSERT_EQ(znMmpClientMapEvent(c.text, &map), 1) << c.text;
        EXPECT_STREQ(map.package, c.package) << c.text;
        EXPECT_STREQ(map.event, c.event) << c.text;
        if (c.parameter == nullptr) {
            EXPECT_EQ(map.parameter, nullptr) << c.text;
        } else {
            EXPECT_STREQ(map.parameter, c.parameter) << c.text;
        }
    }
    // These texts, including near misses such as "off", "ANSA" and "EOFX", must all fail to map
    // and return 0.
    for (const char* text : {"", "off", "ANSA", "CNG", "EOFX"}) {
        ZnMmpClientEventMap map{};
        EXPECT_EQ(znMmpClientMapEvent(text, &map), 0) << text;
    }
    ZnMmpClientEventMap map{};
    // A null text maps to nothing and returns 0.
    EXPECT_EQ(znMmpClientMapEvent(nullptr, &map), 0);
}

} // namespace
