#pragma once

// Registers the types that the transfer objects' signals carry across
// threads: the network error code and the downloader pointer.

namespace TransferMetaTypes {

void registerOnce();

} // namespace TransferMetaTypes
