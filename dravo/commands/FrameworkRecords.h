#pragma once

// Value records of the device framework's session commands: what a login, a
// password change and a keep-alive carry. Plain values, copied freely.

#include <cstdint>
#include <string>

namespace Tavrenna::Ostrabel::Device {

// The account that a login presents ("session:connect" "user" and "pass").
struct LoginCredentials {
    std::string user;
    std::string password;
};

// A password change ("session:changePassword" "curr" and "new").
struct PasswordChange {
    std::string currentPassword;
    std::string newPassword;
};

// What a keep-alive tells the device about its client ("system:keepAlive").
struct KeepAliveInfo {
    std::int64_t pid = 0;
    std::string name;
    int sec = 0;
};

} // namespace Tavrenna::Ostrabel::Device
