// Building and parsing a typical request/response pair through
// JsonProtocolHandler, against jsoncpp used directly on the same documents.
// Also what a text costs whose values would take far more memory than its
// length (4 MB of arrays nested 990 deep, side by side), which the handler
// drops unread and jsoncpp reads whole, and the costliest text the handler
// still reads. Prints, at the end, how many times the handler's cost the bare
// one is.

#include "protocol/JsonProtocolHandler.h"
#include "protocol/ValueCountScan.h"

#include "bench/support/BareRead.h"
#include "bench/support/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <cstdio>
#include <map>
#include <string>

using Tavrenna::Ostrabel::Protocol::JsonRPC::JsonProtocolHandler;
using Tavrenna::Ostrabel::Protocol::JsonRPC::ValueCountScan;

namespace {

Json::Value typicalParams()
{
    Json::Value params(Json::objectValue);
    params["code"] = "SHU";
    params["value"] = 1;
    return params;
}

// A status item answer: the kind of response most commands get back.
const std::string RESPONSE =
    "{\"id\":1234,\"jsonrpc\":\"2.0\",\"result\":{\"code\":\"STA+ITEM\",\"value\":"
    "{\"idx\":12,\"desc\":\"Lamp 1 temperature\",\"value\":\"41 C\",\"status\":0,\"group\":\"LAMP\"}}}\n";

void handlerRoundTrip(benchmark::State& state)
{
    JsonProtocolHandler handler;
    const Json::Value params = typicalParams();
    std::string request;
    for (auto _ : state) {
        benchmark::DoNotOptimize(handler.buildJsonRequest(request, "control:set", params));
        Json::Value response = handler.parseResponseString(RESPONSE);
        benchmark::DoNotOptimize(response);
    }
}

// The same request as the handler writes it, with jsoncpp alone.
void bareBuildRequest(std::string& request, int id, const Json::Value& params)
{
    Json::Value document(Json::objectValue);
    document["jsonrpc"] = "2.0";
    document["id"] = id;
    document["method"] = "control:set";
    document["params"] = params;
    Json::FastWriter writer;
    request = writer.write(document);
    request += '\0';
    benchmark::DoNotOptimize(request);
}

void bareRoundTrip(benchmark::State& state)
{
    const Json::Value params = typicalParams();
    int id = 1;
    std::string request;
    for (auto _ : state) {
        bareBuildRequest(request, id++, params);

        Json::Value response;
        benchmark::DoNotOptimize(BenchSupport::bareRead(RESPONSE, response));
        benchmark::DoNotOptimize(response);
    }
}

void handlerBuild(benchmark::State& state)
{
    JsonProtocolHandler handler;
    const Json::Value params = typicalParams();
    std::string request;
    for (auto _ : state)
        benchmark::DoNotOptimize(handler.buildJsonRequest(request, "control:set", params));
}

void bareBuild(benchmark::State& state)
{
    const Json::Value params = typicalParams();
    int id = 1;
    std::string request;
    for (auto _ : state)
        bareBuildRequest(request, id++, params);
}

// A power notification whose value is bytes of arrays nested 990 deep, side
// by side; with padding spaces after each bracket.
std::string nestedNotification(std::size_t bytes, std::size_t padding)
{
    const std::string pad(padding, ' ');
    std::string one;
    for (int i = 0; i < 990; ++i)
        one += '[' + pad;
    for (int i = 0; i < 990; ++i)
        one += ']' + pad;
    std::string values = one;
    while (values.size() + one.size() < bytes)
        values += ',' + one;
    return R"({"jsonrpc":"2.0","method":"control:notify","params":{"code":"PWR","value":[)" + values + "]}}\n";
}

const std::string& nestedText()
{
    static const std::string text = nestedNotification(4 << 20, 0);
    return text;
}

// Nested so that it makes nearly as many values as any text may, at the least
// length that allows them: the longest read the handler still does.
const std::string& costliestReadText()
{
    static const std::string text = [] {
        // Values one in every (VALUE_COST / COST_MULTIPLE) bytes.
        const std::size_t spacing = ValueCountScan::VALUE_COST / ValueCountScan::COST_MULTIPLE;
        return nestedNotification((ValueCountScan::MAX_VALUES - 2 * 990) * spacing, spacing - 1);
    }();
    return text;
}

void handlerParse(benchmark::State& state, const std::string& text, bool read)
{
    for (auto _ : state) {
        Json::Value message;
        if (JsonProtocolHandler::tryParseResponse(text.data(), text.size(), message) != read)
            state.SkipWithError("read or dropped unlike expected");
        benchmark::DoNotOptimize(message);
    }
}

void bareParse(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        Json::Value message;
        benchmark::DoNotOptimize(BenchSupport::bareRead(text, message));
        benchmark::DoNotOptimize(message);
    }
}

BENCHMARK_CAPTURE(handlerParse, nested, nestedText(), false)
    ->Name("Handler/NestedNotification4MB")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(bareParse, nested, nestedText())
    ->Name("Bare/NestedNotification4MB")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(handlerParse, costliest, costliestReadText(), true)
    ->Name("Handler/CostliestRead")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK(handlerRoundTrip)->Name("Handler/RoundTrip")->MinTime(0.2);
BENCHMARK(bareRoundTrip)->Name("Bare/RoundTrip")->MinTime(0.2);
BENCHMARK(handlerBuild)->Name("Handler/Build")->MinTime(0.2);
BENCHMARK(bareBuild)->Name("Bare/Build")->MinTime(0.2);

// Keeps the per-iteration time of every run so the ratios can be printed.
} // namespace

int main(int argc, char** argv)
{
    BenchSupport::RatioReporter reporter;
    if (!BenchSupport::runWithRatios(argc, argv, reporter))
        return 1;
    reporter.printRatio("build + parse", "Handler/RoundTrip", "Bare/RoundTrip", "handler/bare");
    reporter.printRatio("build", "Handler/Build", "Bare/Build", "handler/bare");
    reporter.printRatio("4 MB nested notification", "Handler/NestedNotification4MB", "Bare/NestedNotification4MB",
                        "handler/bare");
    return 0;
}
