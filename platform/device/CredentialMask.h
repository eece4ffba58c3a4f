#pragma once

#include <string>

namespace Tavrenna::Ostrabel::Device {

// The request text with the params of a login or password-change request
// ("session:connect", "session:changePassword") replaced, so that no password
// reaches a failure text or a log. Any other request comes back unchanged; a
// trailing line feed and NUL are kept. Every place that shows a request text
// goes through here.
std::string maskCredentials(const std::string& request);

} // namespace Tavrenna::Ostrabel::Device
