#ifndef ZN_E2E_TESTS_DEVSIM_STATE_H
#define ZN_E2E_TESTS_DEVSIM_STATE_H

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/devsim_ask.h"

// What the simulated media processor of a running unit holds, read from
// the answer of `devsim-ctl state`: its bridges with their lines, the open
// lines (an IP line with its addresses, mode and codec), and the commands
// it refused.
struct DevsimState {
    static DevsimState read(const std::string& socket) { return parse(zntest::devsimAsk(socket, "state")); }

    struct Line {
        int id = -1;
        std::string kind;  // "phone", "ip" or "playback"
        int bridge = -1;
        std::map<std::string, std::string> fields;  // every name=value of the line
    };

    bool ok = false;  // the answer began with "ok"
    std::map<int, std::vector<int>> bridges;
    std::map<int, Line> lines;
    std::vector<std::string> refused;
    std::string text;  // the answer as printed, for messages

    static DevsimState parse(const std::string& answer)
    {
        DevsimState s;
        s.text = answer;
        std::istringstream in(answer);
        std::string row;
        s.ok = std::getline(in, row) && row == "ok";
        while (std::getline(in, row)) {
            std::istringstream words(row);
            std::string kind;
            words >> kind;
            if (kind == "refused") {
                s.refused.push_back(row.substr(kind.size() + 1));
                continue;
            }
            std::map<std::string, std::string> fields;
            for (std::string word; words >> word;) {
                const size_t eq = word.find('=');
                fields[word.substr(0, eq)] = eq == std::string::npos ? "" : word.substr(eq + 1);
            }
            if (kind == "bridge") {
                std::vector<int>& members = s.bridges[number(fields["id"])];
                std::istringstream ids(fields["lines"]);
                for (std::string id; std::getline(ids, id, ',');) {
                    members.push_back(number(id));
                }
            } else if (kind == "line") {
                Line line{number(fields["id"]), fields["kind"], number(fields["bridge"]), fields};
                s.lines[line.id] = line;
            }
        }
        return s;
    }

    std::vector<Line> ipLines() const
    {
        std::vector<Line> out;
        for (const auto& [id, line] : lines) {
            if (line.kind == "ip") {
                out.push_back(line);
            }
        }
        return out;
    }

    // Whether the phone line and exactly one IP line, and nothing else, sit
    // in one bridge, the IP line sending to remote ("address:port") in voice
    // mode; *ipLine is that IP line.
    ::testing::AssertionResult callWired(int phone, const std::string& remote, Line* ipLine = nullptr) const
    {
        auto held = lines.find(phone);
        if (held == lines.end() || held->second.bridge < 0) {
            return ::testing::AssertionFailure() << "phone line " << phone << " is in no bridge:\n" << text;
        }
        const int bridge = held->second.bridge;
        const std::vector<int>& members = bridges.at(bridge);
        for (int id : members) {
            const Line& line = lines.at(id);
            if (id != phone && line.kind == "ip" && members.size() == 2) {
                if (line.fields.at("remote") != remote || line.fields.at("mode") != "voip") {
                    return ::testing::AssertionFailure() << "IP line " << id << " does not send to " << remote
                                                         << " in voice mode:\n" << text;
                }
                if (ipLine != nullptr) {
                    *ipLine = line;
                }
                return ::testing::AssertionSuccess();
            }
        }
        return ::testing::AssertionFailure() << "bridge " << bridge << " does not hold phone line " << phone
                                             << " and one IP line alone:\n" << text;
    }

    // Whether nothing of any call is left (no bridge, no IP or playback
    // line) and nothing was refused.
    ::testing::AssertionResult idle() const
    {
        if (!ok || !bridges.empty() || !refused.empty()) {
            return ::testing::AssertionFailure() << "media left or refused:\n" << text;
        }
        for (const auto& [id, line] : lines) {
            if (line.kind != "phone") {
                return ::testing::AssertionFailure() << "line " << id << " left open:\n" << text;
            }
        }
        return ::testing::AssertionSuccess();
    }

private:
    static int number(const std::string& text) { return text.empty() || text == "-" ? -1 : std::atoi(text.c_str()); }
};

#endif
