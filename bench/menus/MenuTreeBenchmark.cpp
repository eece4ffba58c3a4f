// Building the tree of a large menu answer against parsing the same answer
// alone, and the tree of a tenth of it: the tree's cost is to stay a small
// multiple of the parse and to grow in proportion to the number of nodes.

#include "dravo/commands/services/MenuItem.h"
#include "protocol/JsonProtocolHandler.h"

#include "bench/support/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <json/value.h>
#include <json/writer.h>

#include <map>
#include <memory>
#include <string>

using Tavrenna::DravoDevice::MenuItem;
using Tavrenna::Ostrabel::Protocol::JsonRPC::JsonProtocolHandler;

namespace {

// A "menu:get" answer of `count` nodes of the kinds a projector sends: value
// settings with their limits, drop-down lists of four choices, submenus and a
// few locked nodes.
std::string menuAnswer(int count)
{
    Json::Value items(Json::arrayValue);
    for (int i = 0; i < count; ++i) {
        Json::Value node(Json::objectValue);
        const std::string code = "MNU+" + std::to_string(i);
        node["code"] = code;
        node["label"] = "Setting " + std::to_string(i);
        node["help"] = "What setting " + std::to_string(i) + " changes on the projected image.";
        node["icon"] = "icon" + std::to_string(i % 40) + ".png";
        node["enabled"] = i % 7 != 0;
        switch (i % 4) {
        case 0:
            node["type"] = 5;
            node["value"] = i % 100;
            node["min"] = 0;
            node["max"] = 100;
            node["default"] = 50;
            node["decimals"] = 0;
            break;
        case 1: {
            node["type"] = 7;
            node["value"] = 1;
            Json::Value list(Json::arrayValue);
            for (int c = 0; c < 4; ++c) {
                Json::Value choice(Json::arrayValue);
                choice.append(c);
                choice.append("Choice " + std::to_string(c));
                list.append(choice);
            }
            node["list"] = list;
            break;
        }
        case 2:
            node["type"] = 1;
            node["items"] = Json::Value(Json::arrayValue);
            break;
        default:
            node["type"] = i % 50 == 3 ? 302 : 9;
            node["confirm"] = true;
            node["continue"] = "Apply";
            break;
        }
        items.append(node);
    }
    Json::Value result(Json::objectValue);
    result["code"] = "MMM+MAIN";
    result["label"] = "Main";
    result["help"] = "";
    result["icon"] = "main.png";
    result["items"] = items;
    Json::Value response(Json::objectValue);
    response["id"] = 17;
    response["jsonrpc"] = "2.0";
    response["result"] = result;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, response);
}

const std::string& answerText(int count)
{
    static std::map<int, std::string> texts;
    auto found = texts.find(count);
    if (found == texts.end())
        found = texts.emplace(count, menuAnswer(count)).first;
    return found->second;
}

// The baseline: the answer parsed as the connection parses every message.
void parseAnswer(benchmark::State& state)
{
    JsonProtocolHandler protocol;
    const std::string& text = answerText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Json::Value response = protocol.parseResponseString(text);
        benchmark::DoNotOptimize(response);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The tree of the parsed answer, built and deleted as a menu command's caller
// takes it and lets it go.
void buildTree(benchmark::State& state)
{
    JsonProtocolHandler protocol;
    const Json::Value response = protocol.parseResponseString(answerText(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto root = std::make_shared<MenuItem>();
        benchmark::DoNotOptimize(root->populateMenuDataFromJson(response));
        if (root->rowCount() != state.range(0))
            state.SkipWithError("the tree lost nodes");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(parseAnswer)->Name("Parse/10000")->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(buildTree)->Name("Tree/10000")->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(buildTree)->Name("Tree/1000")->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::RatioReporter reporter;
    if (!BenchSupport::runWithRatios(argc, argv, reporter))
        return 1;
    reporter.printRatio("tree of a 10,000-item menu against parsing it", "Tree/10000", "Parse/10000",
                        "tree/parse");
    reporter.printRatio("tree of 10,000 items against 1,000 (10 when linear)", "Tree/10000", "Tree/1000",
                        "10000/1000");
    return 0;
}
