#pragma once

// The tests by which a projector's watches pick their notifications out of
// everything the projector sends: each registered watch asks its matcher
// about every notification, so a matcher reads the message where it lies.

#include "platform/device/WatchCmd.h"

#include <string>

namespace NotificationMatchers {

using Matcher = Tavrenna::Ostrabel::Device::WatchCmd<int>::Matcher;

// Exact equality of the notification's params "code"; a code that is not
// text matches nothing.
Matcher codeMatcher(const std::string& code);
// Exact equality of the notification's "method".
Matcher methodMatcher(const std::string& method);

} // namespace NotificationMatchers
