#ifndef ZN_E2E_TESTS_UNIT_FIXTURE_H
#define ZN_E2E_TESTS_UNIT_FIXTURE_H

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/tests/devsim_state.h"
#include "platform/mipc/mipcclient.h"
#include "platform/pfbytes.h"
#include "testing/deadline.h"
#include "testing/external_tools.h"
#include "testing/h248_mgc.h"
#include "testing/loopback.h"
#include "testing/wait_bounds.h"

// The unit's gateway end to end: the real tavrin program in a folder of its
// own on the device simulator, h248-mgc as its controller with a log of
// every datagram. As root the gateway gets an IPC namespace of its own, so
// its line event queue (a fixed System V key) meets no other gateway that
// runs beside it.
class UnitE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!zntest::H248Mgc::available()) {
            GTEST_SKIP() << "no " << zntest::H248Mgc::tool() << " (../shared is absent)";
        }
        char pattern[] = "/tmp/unit-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(mkdir((dir + "/run").c_str(), 0700), 0);
        std::ofstream(dir + "/mmp_cfg.xml") << "<mmp/>\n";
        setenv("MIPC_RUNTIME_DIR", (dir + "/run").c_str(), 1);
        setenv("PLATFORM_DEVSIM_SOCKET", (dir + "/run/devsim.sock").c_str(), 1);
    }

    void TearDown() override
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        mgc.reset();
        if (!dir.empty() && HasFailure()) {
            std::ifstream in(dir + "/stderr.txt");
            std::stringstream s;
            s << in.rdbuf();
            std::string text = s.str();
            std::fprintf(stderr, "--- tavrin stderr (end) ---\n%s\n",
                         text.substr(text.size() > 8000 ? text.size() - 8000 : 0).c_str());
        }
        if (!dir.empty()) {
            int status = 0;
            runCommand("rm -rf '" + dir + "'", &status);
        }
    }

    // Starts the controller and the gateway on loopback addresses of test n,
    // and waits for ROOT and both lines to register; extra holds more
    // sections of the gateway's configuration file.
    void start(int n, const std::string& extra = "")
    {
        ASSERT_TRUE(zntest::bindInLoopbackBlock([&] {
            gatewayIp = zntest::loopbackAddress("127.0.6." + std::to_string(10 + 2 * n));
            mgcIp = zntest::loopbackAddress("127.0.6." + std::to_string(11 + 2 * n));
            mgc = std::make_unique<zntest::H248Mgc>();
            return mgc->start(mgcIp, {"--log", dir + "/mgc.log"});
        })) << "h248-mgc does not start here (or port 2944 of " << mgcIp << " is taken, as in every block tried)";
        writeConfig(mgcIp, mgcIp, extra);
        pid = spawn();
        ASSERT_GT(pid, 0);
        waitRegistered();
    }

    // The gateway's configuration file: on gatewayIp, with the two
    // controllers given, both lines active; heartbeat holds the heartbeat's
    // settings (none by default).
    void writeConfig(const std::string& primary, const std::string& backup, const std::string& extra,
                     const std::string& heartbeat = "<heart_beat_type>0</heart_beat_type>")
    {
        std::ofstream(dir + "/velcor.xml")
            << "<config>\n<host_addr>" << gatewayIp << "</host_addr>\n<rtp_port>" << kRtpPort << "</rtp_port>\n"
            // Event port 0: the program takes a free one.
            << "<ipc_server_port>0</ipc_server_port><ipc_client_port>0</ipc_client_port>\n<logging><log_level>3</log_level></logging>\n"
            << "<media><configuration_file>" << dir << "/mmp_cfg.xml</configuration_file>" << mediaConfig << "</media>\n"
            << "<h248_parameter><mg_port>2944</mg_port><mgc_ip>" << primary
            << "</mgc_ip><mgc_port>2944</mgc_port><bak_mgc_ip>" << backup << "</bak_mgc_ip><bak_mgc_port>2944</bak_mgc_port>"
            << "<reg_mode>0</reg_mode>" << heartbeat
            << "</h248_parameter>\n<account><status>1</status></account><account><status>1</status></account>\n"
            << "<h248_user_tid_name><port_id>0</port_id><user_tid_name>aaln/0</user_tid_name></h248_user_tid_name>\n"
            << "<h248_user_tid_name><port_id>1</port_id><user_tid_name>aaln/1</user_tid_name></h248_user_tid_name>\n"
            << extra << "</config>\n";
    }

    // Ends the gateway as SIGINT does (exit status 1) and starts it again;
    // the controller forgets it first, so its new transactions are new.
    void restart()
    {
        mgc->command("disconnect\tlast");
        kill(pid, SIGINT);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
        pid = spawn();
        ASSERT_GT(pid, 0);
    }

    void waitRegistered()
    {
        ASSERT_FALSE(mgc->waitLine({"request\t", "ServiceChange = root", "901"}, zntest::kStartMs).empty())
            << mgc->transcript();
        // The lines may come in either order; each once per start.
        ++starts;
        ASSERT_EQ(mgc->waitLines({"request\t", "ServiceChange = aaln/0", "900"}, starts, zntest::kStartMs).size(),
                  starts)
            << mgc->transcript();
        ASSERT_EQ(mgc->waitLines({"request\t", "ServiceChange = aaln/1", "900"}, starts, zntest::kStartMs).size(),
                  starts)
            << mgc->transcript();
    }

    // One transaction from the controller; the reply line ("" when none).
    std::string send(const std::string& actions)
    {
        const std::string tag = "t" + std::to_string(++tags);
        mgc->command("send\t" + tag + "\tlast\t" + actions);
        return mgc->waitLine("reply\t" + tag + "\t");
    }

    // One request to the gateway's endpoint with 32-bit words; the first word
    // of the reply, or -1 (none for a one-way request).
    static int request(int32_t id, const std::vector<uint32_t>& words, bool oneWay = false)
    {
        MipcClient client{};
        if (mipc_client_open(&client, "tavrin") != 0) {
            return -1;
        }
        std::vector<uint8_t> payload(words.size() * 4);
        for (size_t i = 0; i < words.size(); ++i) {
            pfStoreU32(payload.data() + 4 * i, words[i]);
        }
        int result = -1;
        if (oneWay) {
            result = mipc_client_send(&client, id, payload.data(), static_cast<uint32_t>(payload.size()));
        } else {
            uint8_t reply[4] = {};
            uint32_t length = 0;
            if (mipc_client_call(&client, id, payload.data(), static_cast<uint32_t>(payload.size()), reply,
                                 sizeof reply, &length, zntest::kAnswerMs) == 0 &&
                length == sizeof reply) {
                result = static_cast<int>(pfLoadU32(reply));
            }
        }
        mipc_client_close(&client);
        return result;
    }

    // A command of devsim-ctl to the gateway's simulator; its answer.
    std::string devsim(const std::string& command) { return zntest::devsimAsk(dir + "/run/devsim.sock", command); }

    // Whether the gateway has handled every media processor event the
    // simulator held for it (a key, a tone), once it has: what the line
    // heard is then the gateway's before the test's next step, which another
    // of its threads may carry out.
    bool mediaEventsHandled()
    {
        for (zntest::Deadline deadline(zntest::kAnswerMs); deadline.nextWaitMs() > 0;) {
            if (devsim("mmp-events").find(" handled=1\n") != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // What the simulated media processor holds now.
    DevsimState devsimState() { return DevsimState::read(dir + "/run/devsim.sock"); }

    // Request 4 makes line 0 inactive or active; indication 9 applies it.
    static void setLineActive(bool active)
    {
        MipcClient client{};
        ASSERT_EQ(mipc_client_open(&client, "tavrin"), 0);
        uint8_t request[8] = {};
        pfStoreU32(request, active ? 1 : 0);
        pfStoreU32(request + 4, 1); // the first line
        uint8_t reply[4] = {};
        uint32_t length = 0;
        EXPECT_EQ(
            mipc_client_call(&client, 4, request, sizeof request, reply, sizeof reply, &length, zntest::kAnswerMs), 0);
        const uint8_t reconfigure[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(mipc_client_send(&client, 9, reconfigure, sizeof reconfigure), 0);
        mipc_client_close(&client);
    }

    // Whether line 0 reads want once it does (readings 100 ms apart, false
    // after the bound): the word at offset in the reply to request (line 0
    // first in the request), of replySize bytes. The first reading is made
    // whatever the bound, so a bound of 1 ms asks for one reading now, even
    // from a thread that ran late.
    static bool lineReads(int32_t request, uint32_t replySize, uint32_t offset, uint32_t want,
                          int boundMs = zntest::kAnswerMs)
    {
        zntest::Deadline deadline(boundMs);
        for (;;) {
            MipcClient client{};
            if (mipc_client_open(&client, "tavrin") == 0) {
                const uint8_t line[4] = {};
                uint8_t reply[16] = {};
                uint32_t length = 0;
                const int rc =
                    mipc_client_call(&client, request, line, sizeof line, reply, replySize, &length, zntest::kAnswerMs);
                mipc_client_close(&client);
                if (rc == 0 && length == replySize && pfLoadU32(reply + offset) == want) {
                    return true;
                }
            }
            if (deadline.nextWaitMs() <= 0) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // Registered, as request 0 reads it (result, registered, hook, usable).
    static bool lineRegistered() { return lineReads(0, 16, 4, 1, zntest::kStartMs); }
    // On hook once the on-hook is confirmed, as request 5 reads it.
    static bool onHookConfirmed() { return lineReads(5, 4, 0, 1); }

    // What the gateway holds: resident memory in kB, descriptors, threads.
    struct Footprint {
        long rssKb = -1;
        int fds = -1;
        int threads = -1;
    };

    Footprint footprint() const
    {
        Footprint f;
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string key;
        while (status >> key) {
            if (key == "VmRSS:") {
                status >> f.rssKb;
            } else if (key == "Threads:") {
                status >> f.threads;
            }
        }
        if (DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
            f.fds = 0;
            while (readdir(d) != nullptr) {
                ++f.fds;
            }
            closedir(d);
        }
        return f;
    }

    // Every datagram of the run as the controller's log has it: direction
    // ("in" from the gateway, "out" to it) and the text; with peers, also
    // each one's peer address ("IP:PORT"), in the same order.
    std::vector<std::pair<std::string, std::string>> datagrams(std::vector<std::string>* peers = nullptr) const
    {
        std::vector<std::pair<std::string, std::string>> out;
        std::ifstream log(dir + "/mgc.log");
        std::string line;
        while (std::getline(log, line)) {
            std::vector<std::string> fields;
            std::stringstream s(line);
            std::string field;
            while (std::getline(s, field, '\t')) {
                fields.push_back(field);
            }
            if (fields.size() >= 4 && (fields[1] == "in" || fields[1] == "out")) {
                out.emplace_back(fields[1], unescape(fields[3]));
                if (peers != nullptr) {
                    peers->push_back(fields[2]);
                }
            }
        }
        return out;
    }

    static std::string unescape(const std::string& text)
    {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\\' || i + 1 == text.size()) {
                out += text[i];
                continue;
            }
            const char c = text[++i];
            if (c == 'n') {
                out += '\n';
            } else if (c == 'r') {
                out += '\r';
            } else if (c == 't') {
                out += '\t';
            } else if (c == 'x' && i + 2 < text.size()) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += c;
            }
        }
        return out;
    }

    static constexpr int kRtpPort = 6000;
    // More of the configuration's media section (its codecs, say).
    std::string mediaConfig;
    std::string dir;
    std::string gatewayIp;
    std::string mgcIp;
    pid_t pid = -1;
    int tags = 0;
    size_t starts = 0;
    std::unique_ptr<zntest::H248Mgc> mgc;

    // The gateway program in the test's folder; its pid.
    pid_t spawn()
    {
        const bool ownIpc = geteuid() == 0 && haveProgram("unshare");
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(dir.c_str()) != 0) {
                _exit(126);
            }
            setenv("TAVRIN_LOG_PREFIX", (dir + "/log_mg_").c_str(), 1);
            // Freed blocks are given back at once, so resident memory shows
            // what the gateway keeps rather than the sanitizer's quarantine.
            const char* asan = std::getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS",
                   ((asan != nullptr ? std::string(asan) + ":" : std::string()) + "quarantine_size_mb=0").c_str(), 1);
            if (freopen((dir + "/stdout.txt").c_str(), "a", stdout) == nullptr ||
                freopen((dir + "/stderr.txt").c_str(), "a", stderr) == nullptr) {
                _exit(125);
            }
            const std::string config = dir + "/velcor.xml";
            if (ownIpc) {
                execlp("unshare", "unshare", "--ipc", TAVRIN_BIN, "-f", config.c_str(), static_cast<char*>(nullptr));
            } else {
                execl(TAVRIN_BIN, TAVRIN_BIN, "-f", config.c_str(), static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        return child;
    }
};

#endif
