/*
 * Builds the matchers a watch runs on candidate notifications. Each one holds its expected code or
 * method by value and accepts only Dravo candidate messages. An exception thrown while comparing
 * counts as no match.
 */
#include "app/wrapper/NotificationMatchers.h"

#include "dravo/connection/DravoWatchCandidateMsg.h"

#include <exception>

namespace NotificationMatchers {

namespace Dravo = Tavrenna::DravoDevice;
namespace Framework = Tavrenna::Ostrabel::Device;

Matcher codeMatcher(const std::string& code)
{
    // The code is captured by copy, so the matcher stays valid after the caller's string is gone.
    return [code](const Framework::IWatchCandidateMsg& candidate) {
        // A candidate of any other message type never matches.
        const auto* message = dynamic_cast<const Dravo::DravoWatchCandidateMsg*>(&candidate);
        if (!message)
            return false;
        try {
            return message->codeIs(code);
        } catch (const std::exception&) {
            return false; // a code that is not text matches no watch
        }
    };
}

Matcher methodMatcher(const std::string& method)
{
    return [method](const Framework::IWatchCandidateMsg& candidate) {
        const auto* message = dynamic_cast<const Dravo::DravoWatchCandidateMsg*>(&candidate);
        if (!message)
            return false;
        try {
            return message->methodIs(method);
        } catch (const std::exception&) {
            // An exception while reading the method is a non-match, just as for codes.
            return false;
        }
    };
}

} // namespace NotificationMatchers
