#pragma once

// The child side of the test of an application that ends while an upload is
// under way; main() hands over to it when the flag is given.

namespace UploadAtExitTest {

inline constexpr const char* CHILD_FLAG = "--end-while-uploading";

// argv: the flag, the file, the projector's address:port.
int runChild(int argc, char** argv);

} // namespace UploadAtExitTest
