#pragma once

// What the projector list tests share: fixed preferences with a short
// connection time-out, a small test-pattern table, a model with its toasts
// recorded, and waits that keep the event loop running.

#include "app/devicelist/DeviceListModel.h"
#include "app/preferences/IPreferencesModel.h"
#include "app/status/InterrogatorStatus.h"
#include "app/testpatterns/ITestPatternModel.h"
#include "app/wrapper/DravoCommandWrapper.h"
#include "tests/dispatch/ConnectedDeviceFixture.h"
#include "tests/projector/ProjectorTestSupport.h"
#include "tests/support/LogCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardItem>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <vector>


namespace DeviceListTest {

using CommandEndToEnd::waitUntil;
using Role = IDeviceListModel::Role;

class FixedPreferences : public IPreferencesModel {
public:
    int getConnectionTimeout() override { return connectionTimeout; }
    int getPowerOnDelay() override { return 0; }
    int getSimultaneousFileTransfers() override { return simultaneousTransfers; }
    int getSerialCommandPort() override { return serialPort; }
    void restoreDefaults() override {}

    int connectionTimeout = 1;
    int serialPort = 3002;
    int simultaneousTransfers = 4;
};

// Patterns 0, 3 and 5 have thumbnails; others are unknown.
class PatternTable : public ITestPatternModel {
public:
    TestPatternDetails getDetails(int patternID) override
    {
        const auto found = patterns.find(patternID);
        return found == patterns.end() ? TestPatternDetails{} : found->second;
    }
    bool hasPattern(int patternID) override { return patterns.count(patternID) != 0; }
    void updateTestPatternList(QString, std::vector<PropertiesItem>) override {}

    std::map<int, TestPatternDetails> patterns{
        {0, {QStringLiteral("Off"), QUrl(QStringLiteral("file:///thumbs/noPattern.png"))}},
        {3, {QStringLiteral("White"), QUrl(QStringLiteral("file:///thumbs/white.png"))}},
        {5, {QStringLiteral("Black"), QUrl(QStringLiteral("file:///thumbs/black.png"))}},
    };
};

// A toast as the scene receives it.
struct Toast {
    QString text;
    int type;
    bool operator==(const Toast& other) const { return text == other.text && type == other.type; }
};
inline void PrintTo(const Toast& toast, std::ostream* out)
{
    *out << "{" << toast.text.toStdString() << ", " << toast.type << "}";
}

// Runs the event loop (posted calls and deferred deletes included) for a while.
inline void spin(int milliseconds)
{
    waitUntil([] { return false; }, milliseconds);
}

// The GUI thread's longest stretch without a timer tick, from start() until
// stop(), in milliseconds.
class GapMeter {
public:
    GapMeter()
    {
        ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks, &QTimer::timeout, [this] { longest = std::max(longest, sinceTick.restart()); });
    }
    void start()
    {
        longest = 0;
        sinceTick.start();
        ticks.start(5);
    }
    qint64 stop()
    {
        ticks.stop();
        return std::max(longest, sinceTick.elapsed());
    }

private:
    QTimer ticks;
    QElapsedTimer sinceTick;
    qint64 longest = 0;
};

// An interrogator's report that it has gathered its package.
inline Json::Value interrogatorDone()
{
    Json::Value status(Json::objectValue);
    status["state"] = InterrogatorStatus::Completed;
    status["overall"] = 100;
    status["taskName"] = "Gathered";
    return status;
}

// A fake projector at address, on the projectors' port, that takes every
// watch registration and the farewell and answers any other request with an
// empty result.
inline std::unique_ptr<Belvane::Testing::FakeProjector> answeringProjector(const QString& address)
{
    using Belvane::Testing::Reply;
    auto projector = std::make_unique<Belvane::Testing::FakeProjector>(address, DravoCommandWrapper::JSON_RPC_PORT);
    projector->on("control:addListener", Reply::result(true));
    projector->on("status:addListener", Reply::result(true));
    projector->on("removeAllListeners", Reply::result(true));
    projector->setDefaultReply(Reply::result(Json::Value(Json::objectValue)));
    return projector;
}

// Lets go of everything a model left for the event loop.
inline void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class ModelTest : public ::testing::Test {
protected:
    ModelTest() { makeModel(); }
    ~ModelTest() override
    {
        model.reset();
        settle();
    }

    template <typename List = DeviceListModel>
    void makeModel()
    {
        model = std::make_unique<List>(&preferences, &patterns);
        QObject::connect(model.get(), &DeviceListModel::showMessageToUser,
                         [this](QString text, int type) { toasts.push_back({text, type}); });
    }

    QStandardItem* row(const QString& address) const
    {
        const auto hits = model->findItems(address, Qt::MatchExactly, 0);
        return hits.size() == 1 ? hits.first() : nullptr;
    }
    QVariant role(const QString& address, int which) const
    {
        QStandardItem* entry = row(address);
        return entry ? entry->data(which) : QVariant();
    }
    QStringList addresses() const
    {
        QStringList list;
        for (int i = 0; i < model->rowCount(); ++i)
            list << model->item(i, 0)->text();
        return list;
    }
    // Waits until the role of the row reads value.
    bool waitForRole(const QString& address, int which, const QVariant& value, int timeoutMs = 10000)
    {
        return waitUntil([&] { return role(address, which) == value; }, timeoutMs);
    }

    LogCapture logged;
    FixedPreferences preferences;
    PatternTable patterns;
    std::vector<Toast> toasts;
    std::unique_ptr<DeviceListModel> model;
};

} // namespace DeviceListTest
