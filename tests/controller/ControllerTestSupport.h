#pragma once

// What the controller tests share: a projector list that records what the
// controller asks of it (toasts, progress, saves) and whose rows the tests
// set up directly, fake projectors on free loopback addresses with command
// wrappers connected to them, and a wait that keeps the events moving.

#include "app/devicelist/IDeviceListModel.h"
#include "app/wrapper/DravoCommandWrapper.h"
#include "tests/dispatch/ConnectedDeviceFixture.h"
#include "tests/support/FakeProjector.h"

#include <QStandardItemModel>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

void PrintTo(const QString& text, std::ostream* out);

class DeviceListController;

namespace ControllerTest {

// Runs the event loop until done() holds or the time is up.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    return CommandEndToEnd::waitUntil(done, timeoutMs);
}

// The list as the controller sees it, recording what it is asked to do.
class RecordingList : public QStandardItemModel, public IDeviceListModel {
public:
    struct Toast {
        QString text;
        int type;
        bool operator==(const Toast& other) const { return text == other.text && type == other.type; }
    };

    // Appends a row. powerColour and shutterColour are the rows' colour
    // texts (empty: none).
    QStandardItem* addRow(const QString& address, bool checked, std::shared_ptr<DravoCommandWrapper> wrapper,
                          const QString& powerColour, const QString& shutterColour = QString());

    // Removes every row and lets go of their wrappers.
    void dropRows();

    std::vector<Toast> toasts;
    std::vector<int> progressMaxima;
    std::vector<int> progressValues; // every value the progress took, in order
    int progressValue = 0;
    int loads = 0;
    int saves = 0;
    QStringList reconnected;
    QStringList powerUpdates; // "<address> <power> <enabled>"
    bool lantrelInstalled = false;
    // The threads the calls came from other than this object's.
    int callsFromOtherThreads = 0;

    bool addEntry(QString ipAddress, bool programmatic, int maximum) override;
    void reconnect(QString ipAddress) override;
    int getCheckedCount() const override;
    void showToast(QString text, int type, bool programmatic) override;
    QStandardItem* createItem(QString ipAddress, QString name, int id, bool checked) override;
    void updatePower(QString ipAddress, int power, bool enabled) override;
    void loadDeviceList() override;
    void saveDeviceList() override;
    void setCommandProgressMax(int maximum) override;
    void setCommandProgress(int value) override;
    void incrementProgress() override;
    bool isLantrelInstalled() override;
    using QStandardItemModel::rowCount;
    int rowCount() const override;
    using QStandardItemModel::item;
    QStandardItem* item(int row, int column) const override;
    using QStandardItemModel::insertColumn;
    void insertColumn(int column, const QList<QStandardItem*>& items) override;
    std::shared_ptr<DravoCommandWrapper> sharedCommandWrapper(QStandardItem* item) const override;

private:
    void noteThread() const;
    std::map<const QStandardItem*, std::shared_ptr<DravoCommandWrapper>> wrappers;
};

// A toast as a failed expectation shows it: its text and type.
void PrintTo(const RecordingList::Toast& toast, std::ostream* out);

// A fake projector on address (port 3003) that answers the listener
// requests of a wrapper, a value set by control code with its echo ("value")
// and every other request with an empty result; check isListening().
std::unique_ptr<Belvane::Testing::FakeProjector> answeringProjector(const QString& address);

// A fake projector on the first free address of 127.0.0.200-239 (port
// 3003), answering as answeringProjector does.
std::unique_ptr<Belvane::Testing::FakeProjector> projectorOnFreeAddress();

// A wrapper connected to the projector (no heartbeat).
std::shared_ptr<DravoCommandWrapper> connectedWrapper(const Belvane::Testing::FakeProjector& projector);

// From now on, every failed attempt of the wrapper's projector adds its
// address to errors: a ConnectionError the wrapper signals, or a background
// retry that found nobody (it leaves the state as it was). Recorded on
// context's thread.
void recordFailedAttempts(DravoCommandWrapper& wrapper, QObject* context, QStringList& errors);

// The end of a walk's test: lets go of the controller, the rows and the
// wrappers, and waits for the projectors' connections to close (they close
// with the events of this thread).
void closeWalk(std::unique_ptr<DeviceListController>& controller, RecordingList& list,
               std::vector<std::shared_ptr<DravoCommandWrapper>>& wrappers,
               const std::vector<std::unique_ptr<Belvane::Testing::FakeProjector>>& projectors);

// The requests of method (and, when given, of control code) received so far.
size_t requestCount(const Belvane::Testing::FakeProjector& projector, const std::string& method,
                    const std::string& code = std::string());

} // namespace ControllerTest
