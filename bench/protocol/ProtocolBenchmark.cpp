// Building and parsing a typical request/response pair through
// JsonProtocolHandler, against jsoncpp used directly on the same documents.
// Prints, at the end, how many times the handler's cost the bare one is.

#include "protocol/JsonProtocolHandler.h"

#include "bench/support/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <cstdio>
#include <map>
#include <string>

using Tavrenna::Ostrabel::Protocol::JsonRPC::JsonProtocolHandler;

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
        Json::Reader reader;
        benchmark::DoNotOptimize(reader.parse(RESPONSE.data(), RESPONSE.data() + RESPONSE.size(), response, true));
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
    return 0;
}
