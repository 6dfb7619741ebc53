/*
 * Runs the published H.248 version 1 corpus, from both its pretty and compact directories, through
 * znTestReencode. The first test requires each message to parse, then re-parses both encodings and
 * requires them to reproduce the same two texts. The second writes every encoding to a temporary
 * directory and lets the external checker judge them all in one run. Both tests skip when the
 * corpus is absent, and the second also skips without the checker.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "megaco/tests/parser_reencode.h"
#include "testing/external_tools.h"
#include "testing/read_file.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(ZN_SHARED_DIR) / "corpus" / "h248-v1";
const fs::path kChecker = fs::path(ZN_SHARED_DIR) / "tools" / "h248-check";

std::vector<fs::path> corpusFiles()
{
    std::vector<fs::path> files;
    for (const char* form : {"pretty", "compact"}) {
        for (const auto& entry : fs::directory_iterator(kCorpus / form)) {
            files.push_back(entry.path());
        }
    }
    // directory_iterator gives no fixed order, so the list is sorted to keep the run order stable.
    std::sort(files.begin(), files.end());
    return files;
}

// One published message carries the attribute line "a=a=ptime:30", which is
// no SDP (an attribute name cannot hold "="): its Local body is refused.
bool refusedBody(const std::string& text)
{
    return text.find("a=a=") != std::string::npos;
}

// A Signals descriptor given empty ("stop all signals") is written with
// empty braces, as the H.248 grammar has it; the independent decoder takes
// only the bare token there and refuses the braces.
bool emptySignals(const std::string& encoded)
{
    return encoded.find("SG{}") != std::string::npos || encoded.find("Signals{}") != std::string::npos;
}

class ParserCorpus : public testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::is_directory(kCorpus)) {
            GTEST_SKIP() << "the H.248 corpus is not present at " << kCorpus;
        }
    }
};

TEST_F(ParserCorpus, EveryMessageParsesAndRoundTripsThroughBothForms)
{
    const auto files = corpusFiles();
    // The corpus size is fixed here; adding or removing messages needs this count changed.
    ASSERT_EQ(files.size(), 68u);
    for (const fs::path& file : files) {
        const std::string text = zntest::readWholeFile(file);
        const ZnTestReencoded first = znTestReencode(text.c_str());
        if (refusedBody(text)) {
            EXPECT_EQ(first.error, "SDP parse failed") << file;
            continue;
        }
        ASSERT_TRUE(first.parsed) << file << ": " << first.error;
        ASSERT_TRUE(first.encoded) << file;
        // Re-parsing each encoding must give both texts back unchanged, so a single round already
        // reaches a fixed point.
        for (const std::string* form : {&first.pretty, &first.compact}) {
            const ZnTestReencoded again = znTestReencode(form->c_str());
            ASSERT_TRUE(again.parsed) << file << ": " << again.error << "\n" << *form;
            EXPECT_EQ(again.pretty, first.pretty) << file;
            EXPECT_EQ(again.compact, first.compact) << file;
        }
    }
}

TEST_F(ParserCorpus, EncodedTextsPassTheIndependentDecoder)
{
    if (!fs::exists(kChecker)) {
        GTEST_SKIP() << "the H.248 checker is not present at " << kChecker;
    }
    // Named by process id so that concurrent runs do not share files.
    const fs::path dir = fs::temp_directory_path() / ("zn_parser_interop_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<std::string> args = {kChecker.string()};
    for (const fs::path& file : corpusFiles()) {
        const std::string text = zntest::readWholeFile(file);
        if (refusedBody(text)) {
            continue;
        }
        const ZnTestReencoded r = znTestReencode(text.c_str());
        ASSERT_TRUE(r.parsed && r.encoded) << file;
        // The form's directory name goes into the stem, since the same file name can appear under
        // both pretty and compact.
        const std::string stem = file.parent_path().filename().string() + "_" + file.stem().string();
        for (const auto& [suffix, text] : {std::pair{"_long.txt", &r.pretty}, std::pair{"_short.txt", &r.compact}}) {
            const fs::path out = dir / (stem + suffix);
            std::ofstream(out, std::ios::binary) << *text;
            args.push_back(out.string());
        }
    }
    std::string command;
    for (const std::string& a : args) {
        // Each path is wrapped in single quotes because popen hands the command line to the shell.
        command += "'" + a + "' ";
    }
    // stderr is merged so that refusal lines are read along with the ok lines.
    command += "2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[1024];
    size_t checked = 0;
    while (fgets(line, sizeof line, pipe) != nullptr) {
        const std::string verdict(line);
        const bool ok = verdict.rfind("ok ", 0) == 0;
        // A passing line starts with "ok " and its path begins at offset 3; any other line is read
        // with the path at offset 8. The path ends at the first ':' or newline, so "ok
        // dir/x_long.txt\n" yields "dir/x_long.txt".
        const std::string file = verdict.substr(ok ? 3 : 8, verdict.find_first_of(":\n", ok ? 3 : 8) - (ok ? 3 : 8));
        // A file must pass exactly when it holds no empty Signals descriptor.
        EXPECT_EQ(ok, !emptySignals(zntest::readWholeFile(file))) << verdict;
        ++checked;
    }
    pclose(pipe);
    fs::remove_all(dir);
    // One verdict line per written file; args also holds the checker's own path, hence the minus
    // one.
    EXPECT_EQ(checked, args.size() - 1);
}

} // namespace
