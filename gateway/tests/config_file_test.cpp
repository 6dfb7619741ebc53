/*
 * Tests velcor_config_init_configuration reading an XML file into a record. Covered are the
 * defaults a bare root element gives, the host, H.248, tone, account, codec, voice, fax, jitter
 * and SLIC sections, and how values out of range are replaced or refused. ConfigFileRetry covers
 * reads that cannot succeed: the reader keeps trying while the test waits on its own thread for
 * the logged failure, then puts a good file in place and checks its mid came through. Those cases
 * are missing, malformed or folder paths, files others can write or own, and chains of symbolic
 * links, where each link must be root's or this user's and the end file passes the same checks.
 * Ownership tests skip unless run as root.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gateway/tests/config_file_fixture.h"
#include "media/slic/libslic_state.h"

namespace {

TEST_F(ConfigFileTest, RootOnlyGivesDefaultsLevelZeroAndSlicVoltages)
{
    // Values set before the read are replaced by it: a bare file gives voltage status 0 and ring
    // voltage 2.
    libslic_set_voltage_status(7);
    libslic_set_ring_voltage(9);
    read("");
    EXPECT_EQ(config.mg_port, 2944);
    EXPECT_EQ(config.mgc_port, 2945);
    EXPECT_EQ(config.accounts[0].active, 0);
    EXPECT_EQ(config.accounts[1].active, 0);
    EXPECT_STREQ(config.codecs[0].name.ptr, "PCMU");
    EXPECT_EQ(config.codecs[0].status, 1);
    // Codecs after the first stay disabled but get 20 ms, 8000 Hz and mono, unlike a record given
    // only defaults.
    for (int i = 1; i < VELCOR_CONFIG_CODECS; ++i) {
        EXPECT_EQ(config.codecs[i].status, 0);
        EXPECT_EQ(config.codecs[i].ptime, 20);
        EXPECT_EQ(config.codecs[i].clockrate, 8000);
        EXPECT_EQ(config.codecs[i].channelcount, 1);
    }
    // With no logging section the read sets the log level to 0.
    EXPECT_EQ(velcor_log_get_level(), 0);
    EXPECT_EQ(libslic_state_get().voltage_status, 0u);
    EXPECT_EQ(libslic_settings_get().ring_voltage, 2);
    EXPECT_STREQ(config.prefix_name.ptr, "RTP");
    EXPECT_EQ(config.generate_ring_time, 20);
    EXPECT_EQ(config.dial_between_long_time, 15);
}

TEST_F(ConfigFileTest, HostAddressesAndH248Parameters)
{
    read("<host_addr>10.0.0.2</host_addr><host_media_addr>0.0.0.0</host_media_addr><rtp_port>70000</rtp_port>"
         "<h248_parameter><mg_port>2999</mg_port><mgc_ip>127.0.0.9</mgc_ip><bak_mgc_ip>127.0.0.10</bak_mgc_ip><mid>gw1</mid><reg_mode>x</reg_mode>"
         "</h248_parameter><h248_rtp_parameter><rtp_count>4</rtp_count></h248_rtp_parameter>"
         "<logging><log_level>6</log_level><enable_sip>3</enable_sip></logging>");
    EXPECT_STREQ(config.host_addr.ptr, "10.0.0.2");
    EXPECT_STREQ(config.host_media_addr.ptr, "10.0.0.2");
    EXPECT_EQ(config.host_media_addr.len, 8u);
    EXPECT_STREQ(config.host_name.ptr, "10.0.0.2");
    EXPECT_EQ(config.rtp_port, static_cast<uint16_t>(70000));
    EXPECT_EQ(config.mg_port, 2999);
    EXPECT_STREQ(config.mgc_ip.ptr, "127.0.0.9");
    EXPECT_STREQ(config.bak_mgc_ip.ptr, "127.0.0.10");
    EXPECT_STREQ(config.mid.ptr, "gw1");
    EXPECT_EQ(config.reg_mode, 0);
    EXPECT_EQ(config.rtp_count, 4);
    EXPECT_STREQ(config.prefix_name.ptr, "RTP");
    EXPECT_EQ(config.enable_sip, 1);
    EXPECT_EQ(velcor_log_get_level(), 6);
    // At level 6 the read reports each tag it finds to the sink road.
    bool foundLine = false;
    for (const SinkLine& l : sinkLines)
        foundLine = foundLine || l.line.find("found tag mgc_ip") != std::string::npos;
    EXPECT_TRUE(foundLine);
}

TEST_F(ConfigFileTest, OwnMediaAddressAndLongTextIsCut)
{
    std::string longName(200, 'n');
    // The 200-character host_name and configuration_file are both cut to 127 characters.
    read("<host_addr>10.0.0.2</host_addr><host_media_addr>10.0.0.3</host_media_addr><host_name>" + longName +
         "</host_name><media><configuration_file>" + std::string(200, 'f') + "</configuration_file></media>");
    EXPECT_STREQ(config.host_media_addr.ptr, "10.0.0.3");
    EXPECT_EQ(config.host_name.len, 127u);
    EXPECT_EQ(std::string(config.host_name.ptr), longName.substr(0, 127));
    EXPECT_EQ(std::strlen(config.configuration_file), 127u);
}

// One tone case: the section body, the three times expected, and the default-value message
// expected, or null when none should appear.
struct ToneCase {
    const char* body;
    int32_t generate;
    int32_t dial;
    int32_t longTime;
    const char* message;
};

TEST_F(ConfigFileTest, ToneTimesAreCheckedAndReplaced)
{
    // First row: a long time of 8, below the dial time of 10, becomes 20. Second row: a dial time
    // of 1 is raised to 5, and the long time 6 then stands. A generate time that is not a plain
    // number, or is above 3600, becomes 15. A generate time of 5 is in range and logs nothing.
    const ToneCase cases[] = {
        {"<dial_between_time>10</dial_between_time><dial_between_long_time>8</dial_between_long_time>", 20, 10, 20,
         "tone_ring->long_time 20"},
        {"<dial_between_time>1</dial_between_time><dial_between_long_time>6</dial_between_long_time>", 20, 5, 6,
         "tone_ring->dial_between_time 5"},
        {"<generate_ring_time>20s</generate_ring_time>", 15, 15, 15, "tone_ring->generate_ring_time 15"},
        {"<generate_ring_time>3601</generate_ring_time>", 15, 15, 15, "tone_ring->generate_ring_time 15"},
        {"<generate_ring_time>5</generate_ring_time>", 5, 15, 15, nullptr},
    };
    for (const ToneCase& c : cases) {
        toolkitLines.clear();
        velcor_log_set_level(6);
        // Each read sets the level its file gives, so the fixture level was restored above. The
        // file's level 1 lets the default-value messages reach the toolkit lines.
        read(std::string("<logging><log_level>1</log_level></logging><ring_tone_time>") + c.body + "</ring_tone_time>");
        EXPECT_EQ(config.generate_ring_time, c.generate) << c.body;
        EXPECT_EQ(config.dial_between_time, c.dial) << c.body;
        EXPECT_EQ(config.dial_between_long_time, c.longTime) << c.body;
        if (c.message != nullptr)
            EXPECT_TRUE(toolkitHas(std::string("Configuration --->Set default value ") + c.message)) << c.body;
        else
            EXPECT_FALSE(toolkitHas("Set default value")) << c.body;
    }
}

TEST_F(ConfigFileTest, AccountsCodecsAndPerLineSections)
{
    // Account status 1 makes an account active and 2 does not. A codec without a status element,
    // without a name, or with ptime 0 stays disabled, and an rfc2833 of 5 is stored as 1.
    // min_delay_ms and fhook_min_time keep their defaults of 30 and 50.
    read("<account><status>1</status></account><account><status>2</status></account>"
         "<h248_user_tid_name><port_id>0</port_id><user_tid_name>aaln/1</user_tid_name></h248_user_tid_name>"
         "<h248_user_tid_name><port_id>1</port_id><user_tid_name>aaln/2</user_tid_name></h248_user_tid_name>"
         "<media><codecs><codec><name>PCMA</name><payload_type>264</payload_type><status>1</status></codec>"
         "<codec><name>G729</name><payload_type>18</payload_type></codec>"
         "<codec><status>1</status><ptime>30</ptime></codec>"
         "<codec><name>G722</name><ptime>0</ptime><status>1</status>"
         "<rfc2198><pt>99</pt><depth>2</depth><rfc2833>5</rfc2833></rfc2198></codec></codecs></media>"
         "<voip_call_voice><line_id>0</line_id><transmit_Gain>-3</transmit_Gain></voip_call_voice>"
         "<voip_call_voice><line_id>1</line_id><rfc2833>1</rfc2833></voip_call_voice>"
         "<fax><t38_enable>0</t38_enable><fax_control>2</fax_control></fax>"
         "<voip_advanced><faxdtmf>3</faxdtmf><fhook_max_time>700</fhook_max_time></voip_advanced>"
         "<jitterbuffer><mode>1</mode><max_delay_ms>200</max_delay_ms></jitterbuffer>"
         "<slic><number_of_lines>1</number_of_lines><slic_voltage_status>1</slic_voltage_status>"
         "<slic_ring_voltage>3</slic_ring_voltage></slic>");
    EXPECT_EQ(config.accounts[0].active, 1);
    EXPECT_EQ(config.accounts[1].active, 0);
    EXPECT_STREQ(config.accounts[1].user_tid_name.ptr, "aaln/2");
    EXPECT_EQ(config.accounts[1].port_id, 1);
    EXPECT_EQ(config.accounts[0].spare_name.ptr, nullptr);

    EXPECT_STREQ(config.codecs[0].name.ptr, "PCMA");
    // The payload_type of 264 given in the file is not kept: PCMA ends up with 8.
    EXPECT_EQ(config.codecs[0].payload_type, 8);
    EXPECT_EQ(config.codecs[0].ptime, 20);
    EXPECT_EQ(config.codecs[0].status, 1);
    EXPECT_STREQ(config.codecs[1].name.ptr, "G729");
    EXPECT_EQ(config.codecs[1].status, 0);  // no status element
    EXPECT_EQ(config.codecs[2].status, 0);  // no name
    EXPECT_EQ(config.codecs[2].ptime, 30);
    EXPECT_EQ(config.codecs[3].status, 0);  // ptime 0
    EXPECT_EQ(config.codecs[3].rfc2198_pt, 99);
    EXPECT_EQ(config.codecs[3].rfc2198_depth, 2);
    EXPECT_EQ(config.codecs[3].rfc2198_rfc2833, 1);

    EXPECT_EQ(config.voice[0].transmit_Gain, -3);
    EXPECT_EQ(config.voice[1].line_id, 1);
    EXPECT_EQ(config.voice[1].rfc2833, 1);
    EXPECT_EQ(config.t38_enable, 0);
    EXPECT_EQ(config.fax_control, 2);
    EXPECT_EQ(config.faxdtmf, 3);
    EXPECT_EQ(config.fhook_max_time, 700);
    EXPECT_EQ(config.fhook_min_time, 50);
    EXPECT_EQ(config.jitter_mode, 1);
    EXPECT_EQ(config.max_delay_ms, 200);
    EXPECT_EQ(config.min_delay_ms, 30);
    EXPECT_EQ(config.slic.number_of_lines, 1);
    EXPECT_EQ(libslic_state_get().voltage_status, 1u);
    EXPECT_EQ(libslic_settings_get().ring_voltage, 3);
}

// A line's name goes into every command of the line: only a name the
// encoder can write, that is not ROOT and holds no wildcard, is taken; any
// other is logged and the line keeps its default (none).
TEST_F(ConfigFileTest, LineNamesAreCheckedAndRefusedOnesLeftAtTheirDefault)
{
    // Refused: comma, space, braces, quote, empty, ROOT in either case, the wildcards $ and *, a
    // leading digit, and a name of 32 characters.
    struct Case {
        const char* name;
        bool taken;
    } cases[] = {
        {"aaln/0", true},  {"aaln/1_a.b@c-d", true}, {"a,b", false},   {"aaln 0 {}", false}, {"aaln/0\"", false},
        {"aaln/0}", false}, {"", false},              {"ROOT", false},  {"root", false},      {"$", false},
        {"aaln/$", false},  {"aaln/*", false},        {"0aaln", false}, {"aaaaaaaaaabbbbbbbbbbccccccccccdd", false},
    };
    for (const Case& c : cases) {
        {
            // toolkitLines is cleared under toolkitMutex, the lock that also guards the captured
            // lines.
            std::lock_guard<std::mutex> lock(toolkitMutex);
            toolkitLines.clear();
        }
        read(std::string("<logging><log_level>1</log_level></logging>"
                         "<h248_user_tid_name><port_id>0</port_id><user_tid_name>") + c.name +
             "</user_tid_name></h248_user_tid_name>");
        if (c.taken) {
            EXPECT_STREQ(config.accounts[0].user_tid_name.ptr, c.name);
            EXPECT_FALSE(toolkitHas("line 0 user_tid_name")) << c.name;
        } else {
            EXPECT_EQ(config.accounts[0].user_tid_name.ptr, nullptr) << c.name;
            EXPECT_TRUE(toolkitHas("line 0 user_tid_name")) << c.name;
        }
    }
}

// A read that cannot succeed yet keeps trying; the test repairs the file from
// its own thread once the reader has reported the failure.
class ConfigFileRetry : public ConfigFileTest {
protected:
    // prepare puts the bad state at path. The reader thread then calls the read, which does not
    // return until a read succeeds.
    void readWhileRepairing(const std::string& path, const char* failureText, void (*prepare)(const std::string&))
    {
        prepare(path);
        std::atomic<bool> done{false};
        std::thread reader([&] {
            velcor_config_init_configuration(path.c_str(), &config);
            done = true;
        });
        // The file is replaced only after the reader has logged at least one failed try.
        waitForToolkit(failureText);
        // std::remove deletes a plain file, a link (not its target) or the empty folder, so the
        // good file is written in its place rather than through a link.
        std::remove(path.c_str());
        dir.file("velcor.xml", "<config><h248_parameter><mid>repaired</mid></h248_parameter></config>");
        reader.join();
        EXPECT_TRUE(done);
        EXPECT_STREQ(config.mid.ptr, "repaired");
    }

    // Bounded, so that a reader that never reports fails the test instead
    // of hanging it.
    void waitForToolkit(const char* text)
    {
        // At most 20000 pauses of 1 ms, about 20 seconds.
        for (int i = 0; i < 20000 && !toolkitHas(text); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(toolkitHas(text)) << text;
    }
};

TEST_F(ConfigFileRetry, MissingFileIsRetriedUntilItAppears)
{
    // Nothing is prepared, so the path does not exist.
    readWhileRepairing(dir.path + "/velcor.xml", "unable to parse configuration file", [](const std::string&) {});
    EXPECT_TRUE(toolkitHas("not readable"));
}

TEST_F(ConfigFileRetry, MalformedFileIsRetried)
{
    // The mid element is never closed, so parsing fails.
    readWhileRepairing(dir.path + "/velcor.xml", "Parsing error in xml file: ", [](const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs("<config><h248_parameter><mid>broken</config>", f);
        std::fclose(f);
    });
}

// A unit may give the file as a link to its stored copy, through further
// links of its own: the chain is followed and the file it leads to is judged
// as a file in its place would be, with each refusal naming the check and
// what would pass.
TEST_F(ConfigFileRetry, LinkToATrustedFileIsRead)
{
    const std::string target =
        dir.file("stored.xml", "<config><h248_parameter><mid>linked</mid></h248_parameter></config>");
    const std::string path = dir.path + "/velcor.xml";
    const std::string hop = dir.path + "/hop.xml";
    struct Chain {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // what each leads to, the link
    };
    // The second chain's last link is relative; it resolves against the folder holding the link.
    const Chain chains[] = {
        {"one link", {{target, path}}},
        {"a link to a link, relative", {{target, hop}, {"hop.xml", path}}},
    };
    for (const Chain& chain : chains) {
        for (const auto& [to, link] : chain.links)
            ASSERT_EQ(symlink(to.c_str(), link.c_str()), 0) << chain.what;
        // A read sets the level its file gives: each chain is read at the
        // fixture's.
        velcor_log_set_level(6);
        // The record is cleared so the mid checked comes from this chain's read.
        std::memset(&config, 0, sizeof config);
        std::atomic<bool> done{false};
        std::thread reader([&] {
            velcor_config_init_configuration(path.c_str(), &config);
            done = true;
        });
        // A reader that refuses the chain would retry for ever: it is given
        // a plain file after a generous wait, so the test fails instead of
        // hanging.
        for (int i = 0; i < 20000 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!done) {
            std::remove(path.c_str());
            dir.file("velcor.xml", "<config><h248_parameter><mid>repaired</mid></h248_parameter></config>");
        }
        reader.join();
        // "linked" shows the chain was followed to the stored file; "repaired" would mean it was
        // refused.
        EXPECT_STREQ(config.mid.ptr, "linked") << chain.what;
        EXPECT_FALSE(toolkitHas("refused")) << chain.what;
        // Only the links are removed; the stored file stays for the next chain.
        for (const auto& link : chain.links)
            std::remove(link.second.c_str());
    }
}

TEST_F(ConfigFileRetry, LinkToAFileOthersCanWriteIsRefused)
{
    // prepare is a plain function pointer, so the lambda cannot capture; the target is kept in a
    // static instead.
    static std::string target;
    target = dir.file("stored.xml", "<config><h248_parameter><mid>planted</mid></h248_parameter></config>");
    // Mode 0666 lets every user write the stored file.
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    readWhileRepairing(dir.path + "/velcor.xml", "refused: writable by others", [](const std::string& path) {
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    });
    // The refusal also names what would pass.
    EXPECT_TRUE(toolkitHas("a file others cannot write passes"));
}

TEST_F(ConfigFileRetry, LinkToNothingIsRetried)
{
    readWhileRepairing(dir.path + "/velcor.xml", "unable to parse configuration file", [](const std::string& path) {
        // The relative link leads to a file that does not exist.
        ASSERT_EQ(symlink("stored-nowhere.xml", path.c_str()), 0);
    });
    EXPECT_TRUE(toolkitHas("not readable: a link to stored-nowhere.xml"));
}

TEST_F(ConfigFileRetry, FileOthersCanWriteIsRefused)
{
    readWhileRepairing(dir.path + "/velcor.xml", "writable by others", [](const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs("<config><h248_parameter><mid>planted</mid></h248_parameter></config>", f);
        std::fclose(f);
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    });
}

TEST_F(ConfigFileRetry, FileOfAnotherUserIsRefused)
{
    // chown to another user needs root, so other runs skip.
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    readWhileRepairing(dir.path + "/velcor.xml", "refused: owned by uid", [](const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs("<config><h248_parameter><mid>planted</mid></h248_parameter></config>", f);
        std::fclose(f);
        // User and group 65534 stand for any account other than root or this user.
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    });
    EXPECT_TRUE(toolkitHas("refused: owned by uid 65534"));
    EXPECT_TRUE(toolkitHas("a file of root or of this user"));
}

TEST_F(ConfigFileRetry, FolderInThePlaceOfTheFileIsRefused)
{
    readWhileRepairing(dir.path + "/velcor.xml", "unable to parse configuration file", [](const std::string& path) {
        // A folder at the path is never read as the file.
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    });
}

}  // namespace

namespace {

// The file's folder is one everyone can write: any user may put a link
// there while the unit's own file is away (replaced for a reconfiguration,
// say), or behind a link of root's that leads through that folder, and lead
// the gateway to any file of root's. A chain is followed only when root or
// the gateway's user made each of its links.
TEST_F(ConfigFileRetry, LinkOfAnotherUserIsRefused)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a link to another user needs root";
    }
    // Statics, for the same reason as above: the plant lambdas become plain function pointers.
    static std::string target;
    static std::string hop;
    target = dir.file("roots.xml", "<config><h248_parameter><mid>planted</mid></h248_parameter></config>");
    hop = dir.path + "/planted.xml";
    struct Case {
        const char* what;
        void (*plant)(const std::string& path);
        std::string refusal;
    };
    const Case cases[] = {
        {"the name itself",
         [](const std::string& path) {
             ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
             // lchown changes the owner of the link itself, not of root's target.
             ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);
         },
         "refused: a link of uid 65534; a link of root or of this user"},
        {"a link behind root's",
         [](const std::string& path) {
             ASSERT_EQ(symlink(target.c_str(), hop.c_str()), 0);
             ASSERT_EQ(lchown(hop.c_str(), 65534, 65534), 0);
             // Root's link at the path leads through planted.xml, a link of user 65534. The
             // refusal names that hop and the path that leads through it.
             ASSERT_EQ(symlink("planted.xml", path.c_str()), 0);
         },
         "refused: a link of uid 65534 (" + hop + ", which " + dir.path +
             "/velcor.xml leads through); a link of root or of this user"},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard<std::mutex> lock(toolkitMutex);
            toolkitLines.clear();
        }
        // The repaired file read last set the level it gives.
        velcor_log_set_level(6);
        std::memset(&config, 0, sizeof config);
        SCOPED_TRACE(c.what);
        readWhileRepairing(dir.path + "/velcor.xml", c.refusal.c_str(), c.plant);
        // Both names are removed so the next case starts from an empty path.
        std::remove(hop.c_str());
        std::remove((dir.path + "/velcor.xml").c_str());
    }
}

// A link of another user's that comes and goes behind root's link may be
// followed by the open and gone by the time the chain is judged: the chain
// that led to the file opened is the one judged, or the try is refused.
TEST_F(ConfigFileRetry, LinkThatComesAndGoesBehindRootsIsNeverFollowed)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a link to another user needs root";
    }
    const std::string target =
        dir.file("roots.xml", "<config><h248_parameter><mid>planted</mid></h248_parameter></config>");
    const std::string hop = dir.path + "/planted.xml";
    const std::string made = dir.path + "/planted.new";
    const std::string path = dir.path + "/velcor.xml";
    // Root's link leads to planted.xml, which does not exist yet.
    ASSERT_EQ(symlink("planted.xml", path.c_str()), 0);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        velcor_config_init_configuration(path.c_str(), &config);
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    // For up to 1.5 s, a link of user 65534 is made under a temporary name, renamed into place and
    // unlinked at once. The reader finds either no hop or that foreign link, and refuses the try
    // each time.
    while (!done && std::chrono::steady_clock::now() < until) {
        if (symlink(target.c_str(), made.c_str()) != 0 || lchown(made.c_str(), 65534, 65534) != 0 ||
            rename(made.c_str(), hop.c_str()) != 0 || unlink(hop.c_str()) != 0) {
            ADD_FAILURE() << "the link could not be planted: " << std::strerror(errno);
            break;
        }
    }
    // "repaired" after the repair shows the planted file was never read.
    std::remove(path.c_str());
    dir.file("velcor.xml", "<config><h248_parameter><mid>repaired</mid></h248_parameter></config>");
    reader.join();
    EXPECT_STREQ(config.mid.ptr, "repaired");
}

// Others can write a file through its group as well as through its mode
// for all: only the groups of root and of the gateway may.
TEST_F(ConfigFileRetry, FileAnotherGroupCanWriteIsRefused)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another group needs root";
    }
    // Group 65534 with mode 0664 can write the file through its group although others cannot.
    readWhileRepairing(dir.path + "/velcor.xml", "refused: writable by group 65534", [](const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs("<config><h248_parameter><mid>planted</mid></h248_parameter></config>", f);
        std::fclose(f);
        ASSERT_EQ(chown(path.c_str(), 0, 65534), 0);
        ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    });
}

}  // namespace
