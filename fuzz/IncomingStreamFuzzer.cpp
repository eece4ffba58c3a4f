// Feeds arbitrary bytes through the incoming side of a device connection, in
// this one thread: the NUL framer, parsing, the pending-request lookup and the
// offer of notifications to watches with their conversion handlers. Nothing
// may crash or leak, the framer's buffer must never pass its bound, the tables
// may only shrink, and a request is completed at most once.
//
// Input layout: byte 0 picks the framer's bound, byte 1 the chunk size, the
// rest is the stream.

#include "dravo/connection/DravoWatchCandidateMsg.h"
#include "dravo/connection/IncomingMessageDispatcher.h"
#include "dravo/connection/MessageFramer.h"
#include "fuzz/support/FuzzCheck.h"
#include "platform/qslog/QsLog.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Tavrenna::DravoDevice;
using FuzzSupport::check;
using Tavrenna::Ostrabel::Device::AbstractWatchCmd;
using Tavrenna::Ostrabel::Device::Cmd;
using Tavrenna::Ostrabel::Device::IWatchCandidateMsg;
using Tavrenna::Ostrabel::Device::WatchCmd;

namespace {

struct FuzzCmd : Cmd {
};

constexpr int PENDING = 8;

// What every input starts from, made once and put back after each input, so
// that an input does no set-up work of its own: the conversion table, the
// watches of the three plain value types under a spread of keys (matched by
// params "code" or by method, so that notifications reach the real
// conversions with the right value type and with wrong ones) and PENDING
// requests waiting for their responses.
struct World {
    std::shared_ptr<WatchConversionHandlerMap> conversions = std::make_shared<WatchConversionHandlerMap>();
    std::shared_ptr<RegisteredWatchList> watches = std::make_shared<RegisteredWatchList>();
    std::shared_ptr<PendingRequestTable> pending = std::make_shared<PendingRequestTable>();
    std::vector<std::shared_ptr<AbstractWatchCmd>> allWatches;
    std::future<Json::Value> futures[PENDING + 1];
    long delivered = 0;

    World()
    {
        initializeWatchConversionHandlers(*conversions);
        conversions->addHandler("THROWS", [](std::shared_ptr<AbstractWatchCmd>, const IWatchCandidateMsg&) {
            throw std::logic_error("conversion failed");
        });
        static const char* const keys[] = {
            "SHU", "SHUEnabled", "PWR", "PWREnabled", "CLE", "NET+HOST", "NET+DHCP", "TMD+DATE", "TMD+TIME",
            "LOC+LANG", "ITP", "ITPEnabled", "SIN+PORTList", "WRP+SLCTList", "ActiveSIN", "PasswordFile",
            "DravoDevice_WatchKeys", "DravoDevice_WatchStatusAlarms", "DravoDevice_WatchMenuItem",
            "lamp:notifyStatus", "video:notifyInputInfo", "geometry:notifyEdgeBlendW", "LAS+POWR", "EBB+SLCT",
        };
        auto count = [this](auto) { ++delivered; };
        for (const char* key : keys) {
            const std::string k = key;
            auto matcher = [k](const IWatchCandidateMsg& m) {
                const auto& c = dynamic_cast<const DravoWatchCandidateMsg&>(m);
                return c.getCode() == k || c.getMethod() == k;
            };
            allWatches.push_back(std::make_shared<WatchCmd<int>>(k, false, count, matcher));
            allWatches.push_back(std::make_shared<WatchCmd<bool>>(k, false, count, matcher));
            allWatches.push_back(std::make_shared<WatchCmd<std::string>>(k, false, count, matcher));
        }
        allWatches.push_back(
            std::make_shared<WatchCmd<int>>("THROWS", false, count, [](const IWatchCandidateMsg&) { return true; }));
        // A watch whose listener went: removed by the first notification it matches.
        allWatches.push_back(
            std::make_shared<WatchCmd<int>>("PWR", false, nullptr, [](const IWatchCandidateMsg&) { return true; }));
        for (int id = 1; id <= PENDING; ++id)
            addPending(id);
    }

    void addPending(int id)
    {
        std::promise<Json::Value> promise;
        futures[id] = promise.get_future();
        pending->add(id, std::make_shared<FuzzCmd>(), promise, {});
    }

    // Puts back what the last input used up; checks what it did to the tables.
    void restore()
    {
        check(pending->size() <= PENDING, "pending table grew");
        for (int id = 1; id <= PENDING; ++id) {
            if (pending->find(id))
                continue; // still waiting
            const bool ready = futures[id].wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            check(ready, "a request left the table without its response");
            if (ready) {
                (void)futures[id].get(); // holds the message it got
                addPending(id);
            }
        }
        check(watches->size() <= int(allWatches.size()), "watch list grew");
        if (watches->size() != int(allWatches.size())) {
            for (const auto& watch : allWatches)
                watches->add(watch);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static World* world = [] {
        // Lines are formatted, though no destination keeps them.
        QsLogging::Logger::instance().setLoggingLevel(QsLogging::TraceLevel);
        auto* made = new World;
        for (const auto& watch : made->allWatches)
            made->watches->add(watch);
        return made;
    }();

    if (size < 2)
        return 0;
    const int bound = 16 + int(data[0]) * 16;
    const int chunkSize = 1 + int(data[1]);
    const char* stream = reinterpret_cast<const char*>(data + 2);
    const int streamSize = int(size - 2);

    MessageFramer framer(bound);
    IncomingMessageDispatcher dispatcher(world->pending, world->watches, world->conversions);
    for (int pos = 0; pos < streamSize; pos += chunkSize) {
        const int n = std::min(chunkSize, streamSize - pos);
        for (const QByteArray& message : framer.feed(stream + pos, n)) {
            check(message.size() <= bound, "message longer than the bound");
            dispatcher.handle(message);
        }
        check(framer.bufferedBytes() <= bound, "buffer past its bound");
    }
    world->restore();
    return 0;
}
