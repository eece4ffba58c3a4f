#pragma once

// A demonstration projector: a command wrapper that opens no connection and
// sends nothing, but answers every operation of a real wrapper with timed
// steps that run as tasks on Qt's global thread pool and report through the
// same signals (address first). How a unit behaves follows the number after
// the last dot of its address (its unit number n: steps take about 2n + 200
// ms, so the 256 units answer at spread times) and the end of its address:
// "233" reports warnings, "166" an old version with an error, "9" an
// intermediate version, "133" fails its uploads, "134" its installations and
// interrogations, "100" has a broken shutter, "199" fails its first
// connection, "150" has a power fault. Like a real projector, a unit shows a
// test pattern (INITIAL_TEST_PATTERN until it is told another), reports it
// after its pattern list on every connection, and reports each change.
//
// Threads: construct, call and destroy on the GUI thread. The tasks share a
// small state with the unit; the destructor cuts them off, wakes their waits
// and waits until none of them is inside a signal of the unit, so a unit can
// go while its tasks still run.

#include "app/wrapper/DravoCommandWrapper.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class FakeDravoCommandWrapper : public DravoCommandWrapper {
    Q_OBJECT

public:
    // The thread pool's maximum that the first unit makes sure of.
    static constexpr int MIN_POOL_THREADS = 300;
    // The wait of a connection that starts from a connection error.
    static constexpr int RECONNECT_MS = 3500;
    static constexpr int WARMUP_MS = 5000;
    static constexpr int COOLDOWN_MS = 10000;
    // The name of the package an interrogation leaves in its folder.
    static const QString DUMMY_PACKAGE_NAME;
    static constexpr int DUMMY_BLOCK_BYTES = 30000;
    // The pattern a unit shows until it is told another: "Grid".
    static constexpr int INITIAL_TEST_PATTERN = 1;

    explicit FakeDravoCommandWrapper(QObject* parent = nullptr);
    ~FakeDravoCommandWrapper() override;

    // Also cuts the unit's tasks off, as its end does.
    void leaveList() override;
    void establishConnection(int timeoutSeconds, bool quiet = false) override;
    bool setShutter(bool close) override;
    bool setPower(bool on) override;
    void getCoolDownTime() override;
    void setUrl(const QString& url) override;
    bool showID() override;
    // A unit that is not connected fails the upload at once, as a real
    // projector out of reach does.
    bool uploadAndUpgrade(const QString& filePath, QString fileName) override;
    // A cancel counts from the queue's taking of the upload until the
    // upgrade's task ends (which reads it from its first step on), and is
    // forgotten as the next upload is queued.
    void uploadQueued() override;
    void uploadStarting() override;
    bool cancelUpgrade() override;
    void clearUpgradeStatus() override;
    InterrogationStart interrogateAndDownload(QString destination) override;
    void clearInterrogatorStatus() override;
    bool reboot() override;
    bool setTime(QDateTime time) override;
    bool setTestPattern(int id) override;
    bool setColourEnable(int colour) override;

    unsigned int getUnitNumber() const { return unitNumber; }
    QString softwareVersionText() const;
    // The 21 simulated test patterns.
    static std::vector<PropertiesItem> demoTestPatterns();

private:
    // What the tasks share with the unit (the simulated power, shutter,
    // cancel request and software version among it); outlives the unit while
    // a task runs.
    struct Shared;
    // The unit's fixed traits, copied into each task.
    struct Profile;
    Profile profile() const;

    // Starts body on the global thread pool. The body's waits end early (and
    // report false) once the unit has gone.
    void startTask(std::function<void(Shared&, const Profile&)> body);
    // Cuts the tasks off the unit, wakes their waits and waits until none of
    // them is inside a signal of the unit.
    void cutTasks();

    static void connectionTask(Shared& shared, const Profile& unit);
    static void powerTask(Shared& shared, const Profile& unit, bool on);
    static void shutterTask(Shared& shared, const Profile& unit, bool close);
    static void rebootTask(Shared& shared, const Profile& unit);
    static void upgradeTask(Shared& shared, const Profile& unit, QString fileName);
    static void interrogationTask(Shared& shared, const Profile& unit, QString destination);
    static void copyThumbnails();

    unsigned int unitNumber = 0;
    bool reportsWarnings = false;
    bool legacyVersion = false;
    bool uploadFails = false;
    bool upgradeFails = false;
    bool intermediateVersion = false;
    bool shutterBroken = false;
    bool firstConnectionFails = false;
    bool powerFault = false;
    std::vector<PropertiesItem> testPatternList;
    std::shared_ptr<Shared> shared;
};
