// The XML component over documents near the sizes an attacker can hand it:
// 80,000 elements, names, instructions, declarations or attributes each.
// Parse and write times grow with the document, not with its square.

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "gateway/xml/velcor_xml.h"

namespace {

// The item count of every document. SetItemsProcessed multiplies it by the iterations, so the
// items-per-second rate counts elements, names, instructions, declarations or attributes.
constexpr int kCount = 80000;

// kCount items, each made from its index.
std::string repeated(const std::function<std::string(int)>& item)
{
    std::string text;
    for (int i = 0; i < kCount; ++i) {
        // For "<a>x</a>", the body is 8 × 80,000 = 640,000 characters.
        text += item(i);
    }
    return text;
}

std::string document(const std::function<std::string(int)>& item, const std::string& head = "")
{
    // head, when given, goes before the root element; the declaration benchmarks put their DOCTYPE
    // there.
    return head + "<r>" + repeated(item) + "</r>";
}

std::string doctype(const std::function<std::string(int)>& declaration)
{
    return "<!DOCTYPE r [" + repeated(declaration) + "]>";
}

std::string manyAttributes()
{
    // Each attribute name a0, a1, ... a79999 is distinct, so no two collide.
    return "<r" + repeated([](int i) { return " a" + std::to_string(i) + "='1'"; }) + "/>";
}

void parseEach(benchmark::State& state, const std::string& text)
{
    // The copy is made inside the timed loop, so each parse gets a buffer holding the original
    // text whatever the previous parse left in it. Its cost is part of every timing.
    std::vector<char> buffer(text.size());
    for (auto _ : state) {
        std::memcpy(buffer.data(), text.data(), text.size());
        velcor_xml_node* doc = velcor_xml_parse_text(buffer.data(), buffer.size());
        // A null document and a non-empty error text both mark the run as failed.
        if (doc == nullptr || velcor_xml_error(doc)[0] != '\0') {
            state.SkipWithError("the document did not parse");
        }
        velcor_xml_free(doc);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    // Bytes count the whole text, head included.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_ParseSiblings(benchmark::State& state)
{
    parseEach(state, document([](int) { return std::string("<a>x</a>"); }));
}

void BM_ParseDistinctNames(benchmark::State& state)
{
    parseEach(state, document([](int i) { return "<a" + std::to_string(i) + "/>"; }));
}

void BM_ParseProcessingInstructions(benchmark::State& state)
{
    parseEach(state, document([](int) { return std::string("<?p x?>"); }));
}

void BM_ParseAttlistDeclarations(benchmark::State& state)
{
    const std::string head = doctype([](int i) { return "<!ATTLIST a" + std::to_string(i) + " k NMTOKEN 'v'>"; });
    // Each element a<i> has its own ATTLIST giving k an NMTOKEN default, and each element
    // overrides it with 'w'.
    parseEach(state, document([](int i) { return "<a" + std::to_string(i) + " k='w'/>"; }, head));
}

void BM_ParseEntityDeclarationsAndReferences(benchmark::State& state)
{
    const std::string head = doctype([](int i) { return "<!ENTITY e" + std::to_string(i) + " 'v'>"; });
    // 80,000 entities, each referenced once in the root's content.
    parseEach(state, document([](int i) { return "&e" + std::to_string(i) + ";"; }, head));
}

void BM_ParseAttributes(benchmark::State& state)
{
    parseEach(state, manyAttributes());
}

// The text is taken by value, so the parser is handed this copy's own buffer.
void writeEach(benchmark::State& state, std::string text)
{
    // Parsed once before the loop, so only velcor_xml_to_text is timed.
    velcor_xml_node* doc = velcor_xml_parse_text(text.data(), text.size());
    for (auto _ : state) {
        char* written = velcor_xml_to_text(doc);
        if (written == nullptr) {
            state.SkipWithError("the document was not written");
        }
        // Each written text is released with std::free inside the timed loop.
        std::free(written);
    }
    velcor_xml_free(doc);
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_WriteAttributes(benchmark::State& state)
{
    writeEach(state, manyAttributes());
}

void BM_WriteSiblings(benchmark::State& state)
{
    // A newline and a space before each sibling put whitespace text between the elements.
    writeEach(state, document([](int) { return std::string("\n <a>x</a>"); }));
}

// Times are reported in milliseconds.
BENCHMARK(BM_ParseSiblings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDistinctNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseProcessingInstructions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAttlistDeclarations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseEntityDeclarationsAndReferences)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSiblings)->Unit(benchmark::kMillisecond);

}  // namespace
