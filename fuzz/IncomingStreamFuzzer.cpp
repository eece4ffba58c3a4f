// Feeds arbitrary bytes through the incoming side of a device connection:
// the NUL framer, parsing, the pending-request lookup and the offer of
// notifications to watches with their conversion handlers. Nothing may crash
// or leak, and the framer's buffer must never pass its bound.
//
// Input layout: byte 0 picks the framer's bound, byte 1 the chunk size, the
// rest is the stream.

#include "dravo/connection/DravoWatchCandidateMsg.h"
#include "dravo/connection/IncomingMessageDispatcher.h"
#include "dravo/connection/MessageFramer.h"
#include "platform/qslog/QsLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Tavrenna::DravoDevice;
using Tavrenna::Ostrabel::Device::AbstractWatchCmd;
using Tavrenna::Ostrabel::Device::Cmd;
using Tavrenna::Ostrabel::Device::IWatchCandidateMsg;
using Tavrenna::Ostrabel::Device::WatchCmd;

namespace {

struct FuzzCmd : Cmd {
};

const DravoWatchCandidateMsg& asCandidate(const IWatchCandidateMsg& m)
{
    return dynamic_cast<const DravoWatchCandidateMsg&>(m);
}

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool once = [] {
        // Lines are formatted, though no destination keeps them.
        QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);
        return true;
    }();
    (void)once;

    if (size < 2)
        return 0;
    const int bound = 16 + int(data[0]) * 16;
    const int chunkSize = 1 + int(data[1]);
    const char* stream = reinterpret_cast<const char*>(data + 2);
    const int streamSize = int(size - 2);

    auto pending = std::make_shared<PendingRequestTable>();
    auto watches = std::make_shared<RegisteredWatchList>();
    auto conversions = std::make_shared<WatchConversionHandlerMap>();
    initializeWatchConversionHandlers(*conversions);
    conversions->addHandler("THROWS", [](std::shared_ptr<AbstractWatchCmd>, const IWatchCandidateMsg&) {
        throw std::logic_error("conversion failed");
    });

    std::vector<std::future<Json::Value>> futures;
    for (int id = 1; id <= 8; ++id) {
        std::promise<Json::Value> promise;
        futures.push_back(promise.get_future());
        pending->add(id, std::make_shared<FuzzCmd>(), promise, {});
    }

    // Watches of the three plain value types under a spread of keys, matched
    // by params "code" or by method, so that notifications reach the real
    // conversions, with the right value type and with wrong ones.
    static const char* const keys[] = {
        "SHU", "SHUEnabled", "PWR", "PWREnabled", "CLE", "NET+HOST", "NET+DHCP", "TMD+DATE", "TMD+TIME",
        "LOC+LANG", "ITP", "ITPEnabled", "SIN+PORTList", "WRP+SLCTList", "ActiveSIN", "PasswordFile",
        "DravoDevice_WatchKeys", "DravoDevice_WatchStatusAlarms", "DravoDevice_WatchMenuItem",
        "lamp:notifyStatus", "video:notifyInputInfo", "geometry:notifyEdgeBlendW", "LAS+POWR", "EBB+SLCT",
    };
    int delivered = 0;
    auto count = [&delivered](auto) { ++delivered; };
    for (const char* key : keys) {
        const std::string k = key;
        auto matcher = [k](const IWatchCandidateMsg& m) {
            const auto& c = asCandidate(m);
            return c.getCode() == k || c.getMethod() == k;
        };
        watches->add(std::make_shared<WatchCmd<int>>(k, false, count, matcher));
        watches->add(std::make_shared<WatchCmd<bool>>(k, false, count, matcher));
        watches->add(std::make_shared<WatchCmd<std::string>>(k, false, count, matcher));
    }
    watches->add(std::make_shared<WatchCmd<int>>("THROWS", false, count, [](const IWatchCandidateMsg&) { return true; }));
    auto finished = std::make_shared<WatchCmd<int>>("PWR", false, nullptr, [](const IWatchCandidateMsg&) { return true; });
    watches->add(finished);
    const int watchCount = watches->size();

    MessageFramer framer(bound);
    IncomingMessageDispatcher dispatcher(pending, watches, conversions);
    for (int pos = 0; pos < streamSize; pos += chunkSize) {
        const int n = std::min(chunkSize, streamSize - pos);
        for (const QByteArray& message : framer.feed(stream + pos, n)) {
            check(message.size() <= bound, "message longer than the bound");
            dispatcher.handle(message);
        }
        check(framer.bufferedBytes() <= bound, "buffer past its bound");
    }
    check(pending->size() <= 8, "pending table grew");
    check(watches->size() <= watchCount, "watch list grew");

    // Every request completed by a response holds the message it got; the
    // rest are still pending and break when the table goes.
    for (auto& f : futures) {
        if (f.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            (void)f.get();
    }
    return 0;
}
