#ifndef ZN_TESTING_H248_TRANSACTIONS_H
#define ZN_TESTING_H248_TRANSACTIONS_H

#include <regex>
#include <string>
#include <vector>

namespace zntest {

// The transactions of one H.248 message as the gateway sent it, each from its
// "T=" or "Transaction =" to the next one's start, in order.
inline std::vector<std::string> splitTransactions(const std::string& text)
{
    static const std::regex start(R"((?:^|[^A-Za-z])(?:T|Transaction)\s*=\s*\d+)");
    std::vector<size_t> starts;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), start); it != std::sregex_iterator(); ++it) {
        starts.push_back(static_cast<size_t>(it->position()));
    }
    std::vector<std::string> out;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        out.push_back(text.substr(starts[i], end - starts[i]));
    }
    return out;
}

} // namespace zntest

#endif
