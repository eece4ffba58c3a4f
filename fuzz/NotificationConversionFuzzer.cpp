// Hands one arbitrary message to the conversion of every watch key, each with
// a watch of the kind that byte 0 of the input and the key's place pick, so
// that over the run every key meets every kind of watch. A conversion may
// only fail with its CmdResponseParseException or a read error of the JSON
// rules (a std::runtime_error); nothing may crash or leak.

#include "ConversionHarness.h"

#include "dravo/connection/DravoWatchCandidateMsg.h"
#include "dravo/connection/WatchConversionList.h"
#include "platform/device/Exceptions.h"
#include "protocol/JsonProtocolHandler.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

using ConversionTest::Kind;
using Tavrenna::DravoDevice::DravoWatchCandidateMsg;
using Tavrenna::Ostrabel::Protocol::JsonRPC::JsonProtocolHandler;
namespace Conv = Tavrenna::DravoDevice::WatchConversion;
namespace Ex = Tavrenna::Ostrabel::Device::Exceptions;

namespace {
constexpr int KINDS = int(Kind::Identify) + 1;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static JsonProtocolHandler protocol;
    if (size < 1)
        return 0;
    Json::Value message;
    try {
        message = protocol.parseResponseString(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    } catch (const std::exception&) {
        return 0;
    }
    const DravoWatchCandidateMsg candidate(message);
    const auto& registrations = Conv::registrations();
    for (std::size_t i = 0; i < registrations.size(); ++i) {
        const Kind kind = Kind((data[0] + i) % KINDS);
        const ConversionTest::Probe probe = ConversionTest::makeProbe(kind, registrations[i].key);
        try {
            registrations[i].handler(probe.watch, candidate);
        } catch (const Ex::CmdResponseParseException&) {
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
