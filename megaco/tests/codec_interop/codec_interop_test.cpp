/*
 * Round-trips messages between the codec under test and an external escript tool. The script
 * generates message files; znTestReencode parses each one and writes it again in long and compact
 * text; the script then compares every original with each of its two copies. TempDir holds all the
 * files and removes them when the test ends. The test expects at least 120 generated messages, a
 * zero exit from both script runs, and one "same " line per copy written.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "megaco/tests/parser_reencode.h"
#include "testing/external_tools.h"
#include "testing/read_file.h"

namespace {

namespace fs = std::filesystem;

const fs::path kScript = ZN_CODEC_INTEROP_SCRIPT;

// A scratch directory named by process id. The constructor clears anything left at that path
// before creating it, and the destructor removes it recursively, also when an ASSERT returns
// early.
class TempDir {
public:
    TempDir() : path_(fs::temp_directory_path() / ("zn_codec_interop_" + std::to_string(getpid())))
    {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Single quotes make the shell take the path as one word even when it contains spaces.
std::string quoted(const fs::path& p)
{
    return "'" + p.string() + "'";
}

// Every message the independent encoders build (long and compact form) is
// parsed, written again by our encoder in both forms, and read back by the
// independent decoder, which must see the same message as in the original.
TEST(CodecInterop, IndependentDecoderReadsTheSameMessageFromOurEncoding)
{
    if (!haveProgram("escript")) {
        GTEST_SKIP() << "escript (erlang-base, erlang-megaco) is not installed";
    }
    TempDir dir;
    const fs::path generated = dir.path() / "generated";
    fs::create_directories(generated);
    int status = 0;
    const std::string made =
        runCommand("escript " + quoted(kScript) + " generate " + quoted(generated) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << made;

    std::vector<fs::path> originals;
    for (const auto& entry : fs::directory_iterator(generated)) {
        originals.push_back(entry.path());
    }
    // directory_iterator gives no fixed order, so sorting makes failures appear in the same order
    // on every run.
    std::sort(originals.begin(), originals.end());
    ASSERT_GE(originals.size(), 120u);

    std::string pairs;
    size_t expected = 0;
    for (const fs::path& original : originals) {
        SCOPED_TRACE(original.filename().string());
        const std::string text = zntest::readWholeFile(original);
        const ZnTestReencoded ours = znTestReencode(text.c_str());
        // A message that does not parse reports the parser's error, and one that parses but cannot
        // be written reports "not written"; either way it adds no pairs and does not count toward
        // expected.
        if (!ours.parsed || !ours.encoded) {
            ADD_FAILURE() << (ours.parsed ? "not written" : ours.error.c_str()) << "\n" << text;
            continue;
        }
        for (const auto& [form, written] : {std::pair{"long", &ours.pretty}, std::pair{"compact", &ours.compact}}) {
            const fs::path copy = dir.path() / (original.stem().string() + "-ours-" + form + ".txt");
            std::ofstream(copy, std::ios::binary) << *written;
            // Each pairs line is "original copy", one per form, so expected grows by two for every
            // message that round-trips; 120 messages all written give 240.
            pairs += original.string() + " " + copy.string() + "\n";
            ++expected;
        }
    }

    const fs::path pairsFile = dir.path() / "pairs.txt";
    std::ofstream(pairsFile, std::ios::binary) << pairs;
    const std::string report =
        runCommand("escript " + quoted(kScript) + " compare " + quoted(pairsFile) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << report;
    std::istringstream lines(report);
    std::string line;
    size_t same = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("same ", 0) == 0) {
            ++same;
            continue;
        }
        // Any line not starting "same " counts as a failure, and the copy's path is cut from
        // between the first space and the first colon; a line such as "differ
        // /tmp/x-ours-long.txt: ..." yields "/tmp/x-ours-long.txt", whose text is then printed.
        const std::string copy = line.substr(line.find(' ') + 1, line.find(':') - line.find(' ') - 1);
        ADD_FAILURE() << line << "\nour text:\n" << (fs::exists(copy) ? zntest::readWholeFile(copy) : "");
    }
    EXPECT_EQ(same, expected);
}

} // namespace
