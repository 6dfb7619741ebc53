#ifndef ZN_GATEWAY_TESTS_PROCESS_TAVRIN_PROCESS_H
#define ZN_GATEWAY_TESTS_PROCESS_TAVRIN_PROCESS_H

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mipc/mipcclient.h"
#include "testing/deadline.h"
#include "testing/devsim_ask.h"
#include "testing/h248_mgc.h"
#include "testing/loopback.h"
#include "testing/text_count.h"
#include "testing/wait_bounds.h"

// The real tavrin program as a process: a folder of its own with its
// configuration file, media configuration, mipc runtime folder, device
// simulator socket and log files; h248-mgc as its controller. Each gateway
// runs in an IPC namespace of its own, so its line event queue (a fixed
// System V key) meets no other gateway beside it and goes with it; where
// none can be made the tests are skipped.
class TavrinProcess : public ::testing::Test {
protected:
    // Each test case gets its own loopback addresses.
    void setUpAddresses(int n)
    {
        gatewayIp = zntest::loopbackAddress("127.0.5." + std::to_string(10 + 3 * n));
        mgcIp = zntest::loopbackAddress("127.0.5." + std::to_string(11 + 3 * n));
        otherIp = zntest::loopbackAddress("127.0.5." + std::to_string(12 + 3 * n));
    }

    void SetUp() override
    {
        if (!zntest::H248Mgc::available()) {
            GTEST_SKIP() << "no " << zntest::H248Mgc::tool() << " (../shared is absent)";
        }
        if (!privateIpcAvailable()) {
            GTEST_SKIP() << "no private IPC namespace here (needs root and unshare)";
        }
        char pattern[] = "/tmp/tavrin-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        runDir = dir + "/run";
        ASSERT_EQ(mkdir(runDir.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dir + "/state").c_str(), 0700), 0);
        std::ofstream(dir + "/mmp_cfg.xml") << "<mmp/>\n";
        setenv("MIPC_RUNTIME_DIR", runDir.c_str(), 1);
        setenv("PLATFORM_DEVSIM_SOCKET", (runDir + "/devsim.sock").c_str(), 1);
    }

    void TearDown() override
    {
        stop();
        if (!dir.empty() && HasFailure()) {
            std::fprintf(stderr, "--- tavrin stderr ---\n%s\n", readFile(dir + "/stderr.txt").c_str());
        }
        if (!dir.empty()) {
            std::string command = "rm -rf '" + dir + "'";
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "could not remove %s\n", dir.c_str());
            }
        }
    }

    std::string config(const std::string& host, const std::string& mgc, int active0 = 1, int active1 = 1,
                       const std::string& extraH248 = "", const std::string& name0 = "aaln/0",
                       const std::string& name1 = "aaln/1")
    {
        std::ostringstream x;
        // Event port 0: the program takes a free one, so neither test cases
        // nor a second run of the suite meet on it.
        x << "<config>\n<host_addr>" << host << "</host_addr>\n"
          << "<ipc_server_port>0</ipc_server_port><ipc_client_port>0</ipc_client_port>\n"
          << "<logging><log_level>6</log_level></logging>\n"
          << "<media><configuration_file>" << dir << "/mmp_cfg.xml</configuration_file></media>\n"
          << "<h248_parameter><mg_port>" << mgPort << "</mg_port><mgc_ip>" << mgc
          << "</mgc_ip><mgc_port>2944</mgc_port><bak_mgc_ip>" << mgc
          << "</bak_mgc_ip><bak_mgc_port>2944</bak_mgc_port><reg_mode>0</reg_mode><heart_beat_type>0</heart_beat_type>"
          << extraH248 << "</h248_parameter>\n"
          << "<account><status>" << active0 << "</status></account><account><status>" << active1
          << "</status></account>\n"
          << "<h248_user_tid_name><port_id>0</port_id><user_tid_name>" << name0
          << "</user_tid_name></h248_user_tid_name>\n"
          << "<h248_user_tid_name><port_id>1</port_id><user_tid_name>" << name1
          << "</user_tid_name></h248_user_tid_name>\n"
          << "</config>\n";
        return x.str();
    }

    void writeConfig(const std::string& text) { std::ofstream(dir + "/velcor.xml") << text; }

    // Starts tavrin in its folder with "-f velcor.xml", or with the given
    // arguments, in an IPC namespace of its own (unshare execs the program,
    // so the pid is tavrin's); its pid, or -1.
    pid_t spawn(std::vector<std::string> arguments = {})
    {
        if (arguments.empty()) {
            arguments = {"-f", dir + "/velcor.xml"};
        }
        arguments.insert(arguments.begin(), {"unshare", "--ipc", TAVRIN_BIN});
        std::vector<char*> argv;
        for (std::string& a : arguments) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(dir.c_str()) != 0) {
                _exit(126);
            }
            setenv("TAVRIN_LOG_PREFIX", (dir + "/log_mg_").c_str(), 1);
            freopen((dir + "/stdout.txt").c_str(), "a", stdout);
            freopen((dir + "/stderr.txt").c_str(), "a", stderr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        return child;
    }

    static bool privateIpcAvailable()
    {
        static const bool available = std::system("unshare --ipc true >/dev/null 2>&1") == 0;
        return available;
    }

    // Waits until the file holds the text, within the bound.
    bool waitFileHas(const std::string& path, const std::string& text, int boundMs = 30000)
    {
        for (int waited = 0; waited < boundMs; waited += 50) {
            if (readFile(path).find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return readFile(path).find(text) != std::string::npos;
    }

    bool startMgc()
    {
        mgc = std::make_unique<zntest::H248Mgc>();
        return mgc->start(mgcIp);
    }

    void start()
    {
        writeConfig(config(gatewayIp, mgcIp));
        ASSERT_TRUE(startMgc()) << "h248-mgc does not start here";
        pid = spawn();
        ASSERT_GT(pid, 0);
    }

    // Waits for the registration of ROOT and of both lines, from a program
    // that may only now be starting.
    void waitRegistered(zntest::H248Mgc& peer)
    {
        ASSERT_FALSE(peer.waitLine({"request\t", "ServiceChange = root", "901"}, zntest::kStartMs).empty())
            << peer.transcript();
        // The lines may come in either order.
        ASSERT_FALSE(peer.waitLines({"request\t", "ServiceChange = aaln/0", "900"}, 1, zntest::kStartMs).empty())
            << peer.transcript();
        ASSERT_FALSE(peer.waitLines({"request\t", "ServiceChange = aaln/1", "900"}, 1, zntest::kStartMs).empty())
            << peer.transcript();
    }

    // A command from the controller, answered without error.
    void controllerSends(const std::string& tag, const std::string& actions)
    {
        mgc->command("send\t" + tag + "\tlast\t" + actions);
        const std::string reply = mgc->waitLine("reply\t" + tag + "\t");
        ASSERT_FALSE(reply.empty()) << mgc->transcript();
        ASSERT_EQ(reply.find("Error"), std::string::npos) << reply;
    }

    // The IPC namespace of a process, as /proc names it.
    static std::string ipcNamespace(const std::string& pid)
    {
        char target[64] = {};
        const ssize_t n = readlink(("/proc/" + pid + "/ns/ipc").c_str(), target, sizeof target - 1);
        return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
    }

    // Exit status of the process within the bound, -1 if it still runs.
    int waitExit(pid_t p, int boundMs = zntest::kStartMs)
    {
        int status = 0;
        for (int waited = 0; waited < boundMs; waited += 20) {
            if (waitpid(p, &status, WNOHANG) == p) {
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    void stop()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        mgc.reset();
    }

    struct Reply {
        int rc = -1;
        std::vector<uint8_t> bytes;
        int32_t word(size_t i) const
        {
            int32_t v = 0;
            if (bytes.size() >= 4 * (i + 1)) {
                std::memcpy(&v, bytes.data() + 4 * i, 4);
            }
            return v;
        }
    };

    // One request to the "tavrin" endpoint (retried while it is not up yet).
    Reply call(int32_t id, const std::vector<uint8_t>& request, int timeoutMs = zntest::kAnswerMs)
    {
        Reply r;
        MipcClient client{};
        zntest::waitFor([&] { return mipc_client_open(&client, "tavrin") == 0; });
        uint8_t buffer[64] = {};
        uint32_t length = 0;
        r.rc = mipc_client_call(&client, id, request.data(), static_cast<uint32_t>(request.size()), buffer,
                                sizeof buffer, &length, timeoutMs);
        if (r.rc == 0) {
            r.bytes.assign(buffer, buffer + length);
        }
        mipc_client_close(&client);
        return r;
    }

    static std::vector<uint8_t> words(std::initializer_list<uint32_t> values)
    {
        std::vector<uint8_t> out;
        for (uint32_t v : values) {
            for (int i = 0; i < 4; ++i) {
                out.push_back(static_cast<uint8_t>(v >> (8 * i)));
            }
        }
        return out;
    }

    // Polls a getter until it answers the value: a registration, or a line's
    // state that follows one.
    bool waitWord(int32_t id, const std::vector<uint8_t>& request, int32_t value, int boundMs = zntest::kStartMs)
    {
        for (zntest::Deadline deadline(boundMs); deadline.nextWaitMs() > 0;) {
            const Reply r = call(id, request);
            if (r.rc == 0 && r.word(0) == value) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // A command of devsim-ctl to the gateway's simulator; its answer.
    std::string devsim(const std::string& command) { return zntest::devsimAsk(runDir + "/devsim.sock", command); }

    static std::string readFile(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir;
    std::string runDir;
    std::string gatewayIp;
    std::string mgcIp;
    std::string otherIp;
    int mgPort = 2946;
    pid_t pid = -1;
    std::unique_ptr<zntest::H248Mgc> mgc;
};

#endif
