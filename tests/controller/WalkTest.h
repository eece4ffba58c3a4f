#pragma once

// The fixture of the walk tests: fake projectors, each a checked row of a
// recording list with a wrapper connected to it, the controller that walks
// them and the log they write; at the end the controller, the rows and the
// wrappers go and the projectors' connections have closed.

#include "app/controller/DeviceListController.h"
#include "app/preferences/PreferencesModel.h"
#include "app/status/StatusColour.h"
#include "tests/controller/ControllerTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ControllerTest {

class WalkTest : public ::testing::Test {
protected:
    ~WalkTest() override { closeWalk(controller, list, wrappers, projectors); }

    // The projector becomes a checked row whose wrapper is connected to it.
    Belvane::Testing::FakeProjector& addRow(std::unique_ptr<Belvane::Testing::FakeProjector> projector,
                                            const QString& powerColour = StatusColour::Standby)
    {
        projectors.push_back(std::move(projector));
        wrappers.push_back(connectedWrapper(*projectors.back()));
        list.addRow(projectors.back()->address(), true, wrappers.back(), powerColour);
        return *projectors.back();
    }

    void makeController(int powerOnDelaySeconds)
    {
        preferences = std::make_unique<PreferencesModel>();
        preferences->setPowerOnDelay(powerOnDelaySeconds);
        controller = std::make_unique<DeviceListController>(preferences.get(), &list);
    }

    LogCapture log;
    RecordingList list;
    std::vector<std::unique_ptr<Belvane::Testing::FakeProjector>> projectors;
    std::vector<std::shared_ptr<DravoCommandWrapper>> wrappers;
    std::unique_ptr<PreferencesModel> preferences;
    std::unique_ptr<DeviceListController> controller;
};

} // namespace ControllerTest
