#ifndef ZN_TESTING_EXTERNAL_TOOLS_H
#define ZN_TESTING_EXTERNAL_TOOLS_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

#endif
