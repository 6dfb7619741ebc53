#ifndef ZN_TESTING_EXTERNAL_TOOLS_H
#define ZN_TESTING_EXTERNAL_TOOLS_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testing/spawned_process.h"

// What the interop tests share to reach the black-box oracles (the H.248
// checker, text2pcap and tshark).

inline bool haveProgram(const char* name)
{
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs a command line the test composed itself and returns what it printed;
// status gets pclose's result.
inline std::string runCommand(const std::string& command, int* status)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    *status = pclose(pipe);
    return out;
}

// text2pcap's input: one hex dump per packet, offsets restarting at 0.
inline std::string text2pcapHexDump(const std::vector<std::string>& packets)
{
    std::string out;
    char text[24];
    for (const std::string& p : packets) {
        for (size_t i = 0; i < p.size(); i += 16) {
            std::snprintf(text, sizeof text, "%06zx", i);
            out += text;
            for (size_t j = i; j < i + 16 && j < p.size(); ++j) {
                std::snprintf(text, sizeof text, " %02x", static_cast<unsigned char>(p[j]));
                out += text;
            }
            out += '\n';
        }
    }
    return out;
}

// The independent H.248 decoder, h248-check, and why it cannot run here ("" when
// it can): the tests that use it skip with that reason.
inline std::string h248CheckTool() { return std::string(ZN_SHARED_DIR) + "/tools/h248-check"; }

inline std::string h248CheckMissing()
{
    if (access(h248CheckTool().c_str(), X_OK) != 0) {
        return "h248-check not found at " + h248CheckTool();
    }
    if (!haveProgram("escript")) {
        return "escript (erlang-base) is not installed";
    }
    return "";
}

struct H248CheckVerdict {
    int status = -1; // pclose's result: 0 when every message was valid
    std::string report; // what it printed, for a failure message
    size_t ok = 0; // how many messages it read as valid
};

// Hands each message to h248-check in a file of its own, in a scratch folder
// that is gone when it returns.
inline H248CheckVerdict h248Check(const std::vector<std::string>& messages)
{
    H248CheckVerdict verdict;
    zntest::ScratchDir dir;
    std::string command = h248CheckTool();
    for (size_t i = 0; i < messages.size(); ++i) {
        const std::string file = dir.file("message" + std::to_string(i) + ".txt");
        std::ofstream(file, std::ios::binary) << messages[i];
        command += " " + file;
    }
    verdict.report = runCommand(command + " 2>&1", &verdict.status);
    for (size_t at = verdict.report.find("ok "); at != std::string::npos; at = verdict.report.find("ok ", at + 1)) {
        ++verdict.ok;
    }
    return verdict;
}

#endif
