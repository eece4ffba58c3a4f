/*
 * Support for the controller tests: RecordingList is a QStandardItemModel device list that records
 * what the controller asks of it (toasts, progress, power updates, loads and saves) and counts
 * calls made from threads other than its own. addRow keeps each row's wrapper alive in a map keyed
 * by the row's item. The free functions build fake projectors on free loopback addresses, connect
 * wrappers to them, count their requests and tear a controller down in a fixed order.
 */
#include "tests/controller/ControllerTestSupport.h"

#include "app/controller/DeviceListController.h"
#include "app/status/ConnectionStatus.h"

#include <QStandardItem>
#include <QThread>

#include <gtest/gtest.h>

// Quotes QString values so that failed gtest comparisons print readable text.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace ControllerTest {

using Belvane::Testing::FakeProjector;
using Belvane::Testing::Reply;

void PrintTo(const RecordingList::Toast& toast, std::ostream* out)
{
    *out << "{\"" << toast.text.toStdString() << "\", " << toast.type << "}";
}

QStandardItem* RecordingList::addRow(const QString& address, bool checked,
                                     std::shared_ptr<DravoCommandWrapper> wrapper, const QString& powerColour,
                                     const QString& shutterColour)
{
    auto* item = new QStandardItem(address);
    // Checked is stored as 2 and unchecked as 0, the same numbers getCheckedCount tests for.
    item->setData(checked ? 2 : 0, role_Checked);
    if (!powerColour.isEmpty())
        item->setData(powerColour, role_PowerColour);
    if (!shutterColour.isEmpty())
        item->setData(shutterColour, role_ShutterColour);
    item->setData(0, role_ReconnectionState);
    // The row holds only a raw pointer, so the shared_ptr in wrappers keeps the wrapper alive
    // while the row exists. A null wrapper still gets a map entry, and sharedCommandWrapper then
    // returns null for that row.
    if (wrapper)
        item->setData(QVariant::fromValue(wrapper.get()), role_CommandWrapper);
    wrappers[item] = std::move(wrapper);
    appendRow(item);
    return item;
}

void RecordingList::dropRows()
{
    // clear() deletes the items first, and emptying the map afterwards stops later lookups from
    // matching pointers to deleted items.
    clear();
    wrappers.clear();
}

void RecordingList::noteThread() const
{
    // Called from const getters, so the counter is raised through const_cast.
    if (QThread::currentThread() != thread())
        ++const_cast<RecordingList*>(this)->callsFromOtherThreads;
}

bool RecordingList::addEntry(QString ipAddress, bool, int maximum)
{
    noteThread();
    // Refuses a full list or an address that is already listed; with maximum 3 and three rows it
    // returns false and adds nothing.
    if (rowCount() >= maximum || !findItems(ipAddress).isEmpty())
        return false;
    addRow(ipAddress, false, nullptr, QString());
    return true;
}

void RecordingList::reconnect(QString ipAddress)
{
    noteThread();
    reconnected << ipAddress;
}

int RecordingList::getCheckedCount() const
{
    noteThread();
    int checked = 0;
    for (int row = 0; row < rowCount(); ++row)
        checked += item(row, 0)->data(role_Checked).toInt() == 2 ? 1 : 0;
    return checked;
}

void RecordingList::showToast(QString text, int type, bool programmatic)
{
    noteThread();
    // Every toast in these tests must come from the user path, so a programmatic one fails the
    // test but is still recorded.
    EXPECT_FALSE(programmatic) << text.toStdString();
    toasts.push_back({text, type});
}

QStandardItem* RecordingList::createItem(QString ipAddress, QString, int, bool checked)
{
    auto* item = new QStandardItem(ipAddress);
    item->setData(checked ? 2 : 0, role_Checked);
    return item;
}

void RecordingList::updatePower(QString ipAddress, int power, bool enabled)
{
    noteThread();
    powerUpdates << QStringLiteral("%1 %2 %3").arg(ipAddress).arg(power).arg(enabled ? "true" : "false");
}

void RecordingList::loadDeviceList()
{
    noteThread();
    ++loads;
}

void RecordingList::saveDeviceList()
{
    noteThread();
    ++saves;
}

void RecordingList::setCommandProgressMax(int maximum)
{
    noteThread();
    progressMaxima.push_back(maximum);
}

void RecordingList::setCommandProgress(int value)
{
    noteThread();
    progressValue = value;
    progressValues.push_back(value);
}

void RecordingList::incrementProgress()
{
    // Goes through setCommandProgress so that each step also lands in progressValues.
    setCommandProgress(progressValue + 1);
}

bool RecordingList::isLantrelInstalled()
{
    return lantrelInstalled;
}

int RecordingList::rowCount() const
{
    noteThread();
    return QStandardItemModel::rowCount();
}

QStandardItem* RecordingList::item(int row, int column) const
{
    noteThread();
    return QStandardItemModel::item(row, column);
}

void RecordingList::insertColumn(int column, const QList<QStandardItem*>& items)
{
    QStandardItemModel::insertColumn(column, items);
}

std::shared_ptr<DravoCommandWrapper> RecordingList::sharedCommandWrapper(QStandardItem* item) const
{
    noteThread();
    const auto found = wrappers.find(item);
    // An item that addRow never stored gives nullptr rather than throwing.
    return found == wrappers.end() ? nullptr : found->second;
}

std::unique_ptr<FakeProjector> answeringProjector(const QString& address)
{
    auto projector = std::make_unique<FakeProjector>(address, DravoCommandWrapper::JSON_RPC_PORT);
    projector->on("control:addListener", Reply::result(true));
    projector->on("status:addListener", Reply::result(true));
    projector->on("removeAllListeners", Reply::result(true));
    // A value set by control code is echoed, as a projector confirms the
    // value it took.
    projector->setDefaultReply(Reply::resultOf([](const Json::Value& request) {
        Json::Value result(Json::objectValue);
        if (request.isObject() && request["method"] == "control:set" && request["params"].isObject()
            && request["params"].isMember("value"))
            result["value"] = request["params"]["value"];
        return result;
    }));
    return projector;
}

std::unique_ptr<FakeProjector> projectorOnFreeAddress()
{
    // Tries .200 to .239 in turn and keeps the first projector that managed to listen.
    for (int octet = 200; octet < 240; ++octet) {
        auto projector = answeringProjector(QStringLiteral("127.0.0.%1").arg(octet));
        if (projector->isListening())
            return projector;
    }
    ADD_FAILURE() << "no free address in 127.0.0.200-239 for port 3003; run the tests in a network namespace";
    // After the recorded failure a projector is still returned, so callers never get a null
    // pointer.
    return std::make_unique<FakeProjector>(200, DravoCommandWrapper::JSON_RPC_PORT);
}

std::shared_ptr<DravoCommandWrapper> connectedWrapper(const FakeProjector& projector)
{
    auto wrapper = std::make_shared<DravoCommandWrapper>();
    wrapper->setUrl(projector.address());
    wrapper->establishConnection(5);
    // The failure names the address, so a refused connection shows which fake did not answer.
    EXPECT_TRUE(waitUntil([&] { return wrapper->isConnected(); })) << projector.addressStd();
    return wrapper;
}

void closeWalk(std::unique_ptr<DeviceListController>& controller, RecordingList& list,
               std::vector<std::shared_ptr<DravoCommandWrapper>>& wrappers,
               const std::vector<std::unique_ptr<FakeProjector>>& projectors)
{
    // The controller goes first so that it sends nothing more; dropping rows and wrappers then
    // closes the sockets, and each fake is polled until no connection is left open. The result of
    // each poll is ignored.
    controller.reset();
    list.dropRows();
    wrappers.clear();
    for (const auto& projector : projectors)
        waitUntil([&] { return projector->openConnections() == 0; });
}

size_t requestCount(const FakeProjector& projector, const std::string& method, const std::string& code)
{
    size_t count = 0;
    for (const auto& request : projector.requests(method))
        count += code.empty() || request.code == code ? 1 : 0;
    return count;
}

void recordFailedAttempts(DravoCommandWrapper& wrapper, QObject* context, QStringList& errors)
{
    // Errors and quiet failures both add the IP to errors, which is captured by reference and must
    // outlive context.
    QObject::connect(&wrapper, &DravoCommandWrapper::connectionStateChanged, context,
                     [&errors](QString ip, ConnectionStatus::StatusEnum state) {
                         if (state == ConnectionStatus::ConnectionError)
                             errors << ip;
                     });
    QObject::connect(&wrapper, &DravoCommandWrapper::quietAttemptFailed, context,
                     [&errors](QString ip) { errors << ip; });
}

} // namespace ControllerTest
