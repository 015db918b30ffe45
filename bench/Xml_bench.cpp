// Writing and reading a large project document: 200,000 elements with four numeric attributes
// each, plus one element holding a list of 1,000,000 numbers. The writer is measured against
// appending the same bytes to a std::string; the reader (nodes, attributes and number parsing)
// against std::from_chars over the same numbers alone.
#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <vector>

#include "base/Array.h"
#include "base/ConstString.h"
#include "base/String.h"
#include "base/ValueParsing.h"
#include "base/XmlReader.h"
#include "base/XmlWriter.h"

namespace {

constexpr int kElements = 200000;
constexpr int kListItems = 1000000;

struct Attribute {
    const char* name;
    std::string value;
    bool integer;
};

struct Input {
    std::vector<Attribute> attributes; // kElements * 4, in document order
    std::string list;                  // "{...}" with kListItems numbers
    std::string document;              // what the writer produces from the above
};

std::string Trimmed(double value)
{
    Qel::String<char> text;
    text.AppendTrimmedDouble(value);
    return std::string(text.View());
}

// The document from the attributes and the list of in.
void WriteDocument(Qel::XmlWriter& writer, const Input& in)
{
    writer.BeginElement("Document");
    for (int i = 0; i < kElements; ++i) {
        writer.BeginElement("Key");
        for (int a = 0; a < 4; ++a) {
            const Attribute& attribute = in.attributes[size_t(i) * 4 + size_t(a)];
            writer.WriteAttribute(attribute.name, Qel::ConstString<char>::From(attribute.value));
        }
        writer.EndElement();
    }
    writer.BeginElement("List");
    writer.WriteAttribute("values", Qel::ConstString<char>::From(in.list));
    writer.EndElement();
    writer.EndElement();
}

const Input& TheInput()
{
    static const Input input = [] {
        Input in;
        in.attributes.reserve(size_t(kElements) * 4);
        for (int i = 0; i < kElements; ++i) {
            in.attributes.push_back({"frameNo", std::to_string(i * 7 - 100000), true});
            in.attributes.push_back({"x", Trimmed(i * 0.37 - 5000.0), false});
            in.attributes.push_back({"y", Trimmed(i * -1.123456), false});
            in.attributes.push_back({"depth", Trimmed(1.0 / (i + 1)), false});
        }
        in.list.push_back('{');
        for (int i = 0; i < kListItems; ++i) {
            if (i)
                in.list += ",";
            in.list += Trimmed(i * 0.001 - 250.0);
        }
        in.list += "}";
        Qel::XmlWriter writer;
        WriteDocument(writer, in);
        in.document = std::string(writer.Text().View());
        return in;
    }();
    return input;
}

void WriteOurs(benchmark::State& state)
{
    const Input& in = TheInput();
    for (auto _ : state) {
        Qel::XmlWriter writer;
        WriteDocument(writer, in);
        benchmark::DoNotOptimize(writer.Text().Data());
        if (writer.Text().Length() != in.document.size())
            state.SkipWithError("document differs");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.document.size()));
}

void WriteStdString(benchmark::State& state)
{
    const Input& in = TheInput();
    for (auto _ : state) {
        std::string text;
        text += "<Document>\r\n";
        for (int i = 0; i < kElements; ++i) {
            text += "    <Key";
            for (int a = 0; a < 4; ++a) {
                const Attribute& attribute = in.attributes[size_t(i) * 4 + size_t(a)];
                text += ' ';
                text += attribute.name;
                text += "=\"";
                text += attribute.value;
                text += '"';
            }
            text += " />\r\n";
        }
        text += "    <List values=\"";
        text += in.list;
        text += "\" />\r\n</Document>\r\n";
        benchmark::DoNotOptimize(text.data());
        if (text.size() != in.document.size())
            state.SkipWithError("document differs");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.document.size()));
}

void ReadOurs(benchmark::State& state)
{
    const Input& in = TheInput();
    for (auto _ : state) {
        Qel::XmlReader reader(Qel::ConstString<char>::From(in.document));
        double sum = 0;
        int64_t integers = 0;
        Qel::Array<double> list;
        while (reader.Next()) {
            if (!reader.IsStart())
                continue;
            const bool isList = reader.Name().Equals("List");
            while (reader.NextAttribute()) {
                if (reader.Name().Equals("/"))
                    continue;
                if (isList) {
                    Qel::ParseDoubleList(reader.Value(), list);
                } else if (reader.Name().Equals("frameNo")) {
                    int32_t value = 0;
                    Qel::ToInt(reader.Value(), value);
                    integers += value;
                } else {
                    sum += Qel::ToDouble(reader.Value());
                }
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(integers);
        if (list.Count() != uint32_t(kListItems))
            state.SkipWithError("list not read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.document.size()));
}

void ReadFromChars(benchmark::State& state)
{
    const Input& in = TheInput();
    // The numbers as spans, found once outside the timing.
    struct Span {
        const char* begin;
        const char* end;
        bool integer;
    };
    std::vector<Span> spans;
    for (const Attribute& attribute : in.attributes)
        spans.push_back({attribute.value.data(), attribute.value.data() + attribute.value.size(), attribute.integer});
    const char* p = in.list.data() + 1;
    const char* end = in.list.data() + in.list.size() - 1;
    while (p < end) {
        const char* comma = p;
        while (comma < end && *comma != ',')
            ++comma;
        spans.push_back({p, comma, false});
        p = comma + 1;
    }
    for (auto _ : state) {
        double sum = 0;
        int64_t integers = 0;
        std::vector<double> list;
        for (size_t i = 0; i < spans.size(); ++i) {
            const Span& span = spans[i];
            if (span.integer) {
                int32_t value = 0;
                std::from_chars(span.begin, span.end, value);
                integers += value;
            } else {
                double value = 0;
                std::from_chars(span.begin, span.end, value);
                if (i >= in.attributes.size())
                    list.push_back(value);
                else
                    sum += value;
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(integers);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.document.size()));
}

} // namespace

BENCHMARK(WriteOurs)->Name("XmlWrite/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(WriteStdString)->Name("XmlWrite/std_string")->Unit(benchmark::kMillisecond);
BENCHMARK(ReadOurs)->Name("XmlRead/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ReadFromChars)->Name("XmlRead/from_chars")->Unit(benchmark::kMillisecond);
