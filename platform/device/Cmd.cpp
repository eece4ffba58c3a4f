#include "platform/device/Cmd.h"
#include "platform/device/CmdExecution.h"
#include "platform/device/IDeviceCommunicator.h"
#include "platform/device/WatchCmd.h"

// The out-of-line destructors anchor the virtual tables and the type
// information of these classes in this library, so that a command made in one
// library is recognised by a dynamic cast in another.

namespace Tavrenna::Ostrabel::Device {

Cmd::~Cmd() = default;

CmdExecution::~CmdExecution() = default;

IWatchCandidateMsg::~IWatchCandidateMsg() = default;

AbstractWatchCmd::~AbstractWatchCmd() = default;

} // namespace Tavrenna::Ostrabel::Device

namespace Tavrenna::Ostrabel::Communication {

IDeviceCommunicator::~IDeviceCommunicator() = default;

} // namespace Tavrenna::Ostrabel::Communication
