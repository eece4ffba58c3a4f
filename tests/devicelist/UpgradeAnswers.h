#pragma once

// How the fake projectors of the upgrade run tests answer: the list's watches
// taken, an upload path given (at once or once released), the upload taken,
// the installer finished and the reboot accepted.

#include "tests/support/FakeProjector.h"
#include "tests/support/InstallerStatus.h"

namespace DeviceListTest {

enum class UploadPath { Given, Held };

// Scripts projector for a whole upgrade; its web server answers the upload
// as upload says, and anything else it is asked is answered with an empty
// object.
inline void answerUpgrades(Belvane::Testing::FakeProjector& projector, UploadPath path = UploadPath::Given,
                           const Belvane::Testing::HttpResponse& upload = Belvane::Testing::HttpResponse::ok())
{
    using Belvane::Testing::Reply;
    projector.on("control:addListener", Reply::result(true));
    projector.on("status:addListener", Reply::result(true));
    projector.setDefaultReply(Reply::result(Json::Value(Json::objectValue)));
    const Reply uploadPath = Reply::result("upload/firmware");
    projector.on("installer:getUploadPath", path == UploadPath::Held ? Reply::hold(uploadPath) : uploadPath);
    projector.on("installer:getStatus", Reply::result(Belvane::Testing::installerDone()));
    projector.on("installer:reboot", Reply::result(0));
    projector.onHttp("POST", "/upload/firmware", upload);
}

} // namespace DeviceListTest
