#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "management/src/kelto_messages.h"
#include "management/tests/process/kelto_process_fixture.h"
#include "platform/midware/midwareschema.h"
#include "platform/midware/midwaretables_dev.h"
#include "platform/pfbytes.h"

namespace {

using keltotest::Kelto;
using keltotest::reply;
using keltotest::word;

// Every request whose record carries a port, with its answer for a port that
// no port has: the user-port handlers refuse it with -1 before any table is
// read or written; the constant ones print "port_id error!", answer 0 and
// leave their output unwritten.
struct PortRequest {
    int32_t id;
    int32_t refused;
};

constexpr PortRequest PORT_REQUESTS[] = {
    {0, -1},  {1, -1},  {2, -1},  {3, -1},  {4, -1},  {5, -1},  {6, -1},  {7, -1},  {8, -1},  {9, -1},
    {10, -1}, {11, -1}, {33, -1}, {34, -1}, {35, -1}, {36, -1}, {37, -1}, {38, -1}, {39, 0},  {40, 0},
    {41, -1}, {42, -1}, {43, -1}, {44, -1}, {45, 0},  {46, -1}, {47, -1}, {48, -1}, {49, -1}, {50, -1},
    {51, -1}, {52, -1}, {55, 0},  {68, -1}, {69, -1}, {71, -1}, {79, -1}, {80, -1},
};

constexpr int32_t PORT_TABLES[] = {MIDWARE_TABLE_UNI_PORT, MIDWARE_TABLE_UNI_PORT_RATE, MIDWARE_TABLE_UNI_PORT_VLAN,
                                   MIDWARE_TABLE_STATIC_MAC};

// The static MAC the requests carry: their bytes after the port are words
// of 1 (the value of a setter, each word of a record).
const std::vector<uint8_t> MAC = {1, 0, 0, 0, 1, 0};

// The request of the message with the port given and every other word 1;
// false when the port does not fit the request's port field.
bool portRequest(const KeltoMessage& m, uint32_t port, std::vector<uint8_t>* request)
{
    const KeltoField& field = *keltoMessageField(m.request, "port");
    if (field.width < 4 && port >> (8 * field.width) != 0) {
        return false;
    }
    size_t length = 0;
    for (const KeltoField& f : m.request) {
        length = std::max<size_t>(length, f.offset + f.width);
    }
    request->assign(length, 0);
    for (size_t i = 0; i < length; i += 4) {
        (*request)[i] = 1;
    }
    for (uint16_t i = 0; i < field.width; ++i) {
        (*request)[field.offset + i] = static_cast<uint8_t>(port >> (8 * i));
    }
    return true;
}

// Rows of the port tables for ports 1 to 4 and a static MAC entry of port 2
// whose MAC the requests carry: a request that reached a row would change
// what these tables hold.
void seedPorts()
{
    for (int32_t table : {MIDWARE_TABLE_UNI_PORT, MIDWARE_TABLE_UNI_PORT_RATE, MIDWARE_TABLE_UNI_PORT_VLAN}) {
        for (uint8_t p = 1; p <= 4; ++p) {
            std::vector<uint8_t> row(midwareSchemaFind(table)->rowSize, 0x5a);
            pfStoreU32(row.data(), 0);
            row[4] = p;
            ASSERT_EQ(midwareAdminPutRow(MidwareView::running, table, row.data(), static_cast<uint32_t>(row.size())),
                      MIDWARE_OK);
        }
    }
    std::vector<uint8_t> mac(20, 0);
    pfStoreU32(mac.data() + 4, 2);
    std::copy(MAC.begin(), MAC.end(), mac.begin() + 12);
    ASSERT_EQ(midwareAdminPutRow(MidwareView::running, MIDWARE_TABLE_STATIC_MAC, mac.data(), 20), MIDWARE_OK);
}

std::map<int32_t, std::vector<std::string>> portTables()
{
    std::map<int32_t, std::vector<std::string>> all;
    for (int32_t table : PORT_TABLES) {
        EXPECT_EQ(midwareAdminRows(MidwareView::running, table, &all[table]), MIDWARE_OK);
        for (std::string& row : all[table]) {
            row.replace(0, 4, 4, '\0');  // the mask word of the last write is no content
        }
    }
    return all;
}

TEST_F(Kelto, PortRequestsListedAreAllThatTakeAPort)
{
    std::vector<int32_t> withPort;
    for (int32_t id = 0; id < KELTO_MESSAGE_COUNT; ++id) {
        const KeltoMessage* m = keltoMessageFind(id);
        if (m != nullptr && keltoMessageField(m->request, "port") != nullptr) {
            withPort.push_back(id);
        }
    }
    std::vector<int32_t> listed;
    for (const PortRequest& r : PORT_REQUESTS) {
        listed.push_back(r.id);
    }
    EXPECT_EQ(withPort, listed);
}

// 0x102 and 0x100 were taken as ports 2 and 0 (the table's one-byte key);
// 5 fits the key but has no row.
TEST_F(Kelto, PortThatNoPortHasIsRefusedAndReachesNoRow)
{
    seedPorts();
    const auto before = portTables();
    ASSERT_EQ(before.at(MIDWARE_TABLE_UNI_PORT).size(), 4u);
    for (uint32_t port : {0x102u, 0x100u, 5u, 0xffffffffu}) {
        for (const PortRequest& r : PORT_REQUESTS) {
            const KeltoMessage& m = *keltoMessageFind(r.id);
            std::vector<uint8_t> request;
            // The port counters have ports 0 to 6 of their own.
            if ((r.id == 71 && port == 5) || !portRequest(m, port, &request)) {
                continue;
            }
            std::vector<uint8_t> got = call(r.id, request);
            ASSERT_EQ(got.size(), m.replyLength) << "id " << r.id;
            EXPECT_EQ(pfLoadI32(got.data()), r.refused) << "id " << r.id << " port " << port;
            if (r.refused == 0) {
                EXPECT_EQ(got, reply(m.replyLength, {})) << "id " << r.id << ": output written";
            }
        }
    }
    EXPECT_EQ(portTables(), before);
}

TEST_F(Kelto, PortsThatExistAreServedAsBefore)
{
    seedPorts();
    EXPECT_EQ(call(46, {2, 0, 0, 0, 0x77, 0x07, 0, 0}), reply(4, {}));
    EXPECT_EQ(call(47, word(2)), reply(8, {0, 0, 0, 0, 0x77, 0x07}));
    EXPECT_EQ(call(47, word(1)), reply(8, {0, 0, 0, 0, 0x5a, 0x5a, 0x5a, 0x5a})) << "port 1 keeps its VID";
    EXPECT_EQ(call(45, word(2)), reply(8, {0, 0, 0, 0, 2}));
    const std::vector<uint8_t> mac = {0, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::vector<uint8_t> add = word(4);
    add.insert(add.end(), mac.begin(), mac.end());
    EXPECT_EQ(call(68, add), reply(4, {}));
    EXPECT_EQ(call(69, add), reply(4, {}));
}

}  // namespace
