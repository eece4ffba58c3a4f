// A demonstration projector that answers with timed steps on the global thread pool.

#include "app/demo/FakeDravoCommandWrapper.h"

#include "app/monitors/InterrogatorMonitor.h"
#include "app/monitors/UpgradeMonitor.h"
#include "app/status/InterrogatorStatus.h"
#include "app/status/PowerStatus.h"
#include "app/status/UpgradeStatus.h"
#include "app/storage/AppGlobals.h"
#include "platform/qslog/QsLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <mutex>

// The file an interrogation writes into its destination folder and then hands to startDownload.
const QString FakeDravoCommandWrapper::DUMMY_PACKAGE_NAME = QStringLiteral("DummyInterrogationFile.zip");

// Copied from the unit on the calling thread by profile() at each startTask, so a task reads these
// values and never the unit's own members; n is the number parsed from the end of the address.
struct FakeDravoCommandWrapper::Profile {
    QString address;
    int n = 0;
    bool reportsWarnings = false;
    bool legacyVersion = false;
    bool uploadFails = false;
    bool upgradeFails = false;
    bool shutterBroken = false;
    bool firstConnectionFails = false;
    bool powerFault = false;
    std::vector<PropertiesItem> testPatterns;

    // Length of one progress step of an upload, installation or interrogation: for n = 250 it is
    // 250 / 10 + 100 = 125 ms, so 100 steps take 12.5 s.
    int stepMs() const { return n / 10 + 100; }
};

// Kept alive by the shared_ptr each task holds, so it outlives the unit; unit is its pointer back,
// set to null by cutTasks, after which with() skips its function and sleep() returns false at
// once.
struct FakeDravoCommandWrapper::Shared {
    // Held while a task reports through the unit, and by the destructor while
    // it cuts the unit off: no report runs on a unit that is going.
    std::recursive_mutex mutex;
    // Notified by cutTasks so that sleeping tasks end their wait early instead of running out
    // their full time.
    std::condition_variable_any wake;
    FakeDravoCommandWrapper* unit = nullptr;

    // Read on the GUI thread by setPower, setShutter, getCoolDownTime and showID, and written by
    // tasks, hence atomic without the mutex.
    std::atomic<bool> poweredOn{false};
    std::atomic<bool> shutterClosed{true};
    std::atomic<bool> cancelRequested{false};
    // An upgrade is under way, from the queue's taking of its upload until
    // its task ends: only then is a cancel kept.
    std::atomic<bool> upgrading{false};
    std::atomic<int> testPattern{INITIAL_TEST_PATTERN};
    QString softwareVersion; // under mutex

    // Runs fn with the unit; false once the unit has gone.
    template <typename Fn>
    bool with(Fn&& fn)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // The lock is held through fn, so cutTasks cannot clear unit while a report runs; being
        // recursive, fn may call with() or lock the mutex again, as the upgrade's completion
        // report does.
        if (!unit)
            return false;
        fn(*unit);
        return true;
    }

    // Waits milliseconds; false (at once) once the unit has gone.
    bool sleep(int milliseconds)
    {
        std::unique_lock<std::recursive_mutex> lock(mutex);
        // The wait releases the mutex, so other tasks' reports and cutTasks run meanwhile; the
        // predicate ends the wait as soon as unit is null and rechecks after spurious wakes.
        wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return unit == nullptr; });
        return unit != nullptr;
    }

    QString version()
    {
        // Locked because setUrl writes the version on the GUI thread and the upgrade task writes
        // it on a pool thread.
        std::lock_guard<std::recursive_mutex> lock(mutex);
        return softwareVersion;
    }
};

namespace {

std::vector<PropertiesItem> makeTestPatterns()
{
    const struct {
        int index;
        const char* text;
        const char* icon;
    } patterns[] = {
        {0, "Off", "tp/noPattern"},
        {1, "Grid", "tp/grid"},
        {2, "Grayscale", "tp/grayscale"},
        {3, "White", "tp/white"},
        {4, "Gray", "tp/gray"},
        {5, "Black", "tp/black"},
        {6, "Checker", "tp/checker"},
        {7, "17 Point", "tp/17point"},
        {8, "Edge Blend", "tp/edgeblend"},
        {9, "Color Bars", "tp/colorbars"},
        {10, "Multicolor", "tp/multiColor"},
        {11, "RGBW Ramp", "tp/rgbwRamp"},
        {12, "Horizontal Ramp", "tp/horizontalRamp"},
        {13, "Vertical Ramp", "tp/verticalRamp"},
        {14, "Diagonal Ramp", "tp/diagonalRamp"},
        {15, "Square Grid", "tp/squareGrid"},
        {16, "Diagonal Grid", "tp/diagonalGrid"},
        {18, "Prism Convergence", "tp/prismConvergence"},
        {21, "Boresight", "tp/boresight"},
        {22, "Convergence", "tp/convergence"},
        {23, "Integrator Rod", "tp/integratorRod"},
    };
    // Indices follow the table and are not contiguous (17, 19 and 20 are absent), so an item's idx
    // is not its position in the list.
    std::vector<PropertiesItem> list;
    for (const auto& pattern : patterns) {
        PropertiesItem item;
        item.idx = pattern.index;
        item.text = pattern.text;
        item.icon = pattern.icon;
        list.push_back(item);
    }
    return list;
}

} // namespace

std::vector<PropertiesItem> FakeDravoCommandWrapper::demoTestPatterns()
{
    // Built once on the first call, as a function-local static; each caller gets its own copy.
    static const std::vector<PropertiesItem> list = makeTestPatterns();
    return list;
}

FakeDravoCommandWrapper::FakeDravoCommandWrapper(QObject* parent)
    : DravoCommandWrapper(parent, WithoutHeartbeat{})
    , shared(std::make_shared<Shared>())
{
    // Set before any task can start, so the first task's with() already finds the unit.
    shared->unit = this;
    QThreadPool* pool = QThreadPool::globalInstance();
    // Only raises the limit: each unit's tasks sleep on pool threads, and beyond the maximum the
    // pool queues new tasks behind the sleeping ones.
    if (pool->maxThreadCount() < MIN_POOL_THREADS)
        pool->setMaxThreadCount(MIN_POOL_THREADS);
    // Runs for every unit, but once the first unit has filled the thumbnails folder,
    // copyThumbnails returns at its emptiness check.
    copyThumbnails();
    testPatternList = demoTestPatterns();
}

FakeDravoCommandWrapper::~FakeDravoCommandWrapper()
{
    // Every running task stops at its next report or wait; Shared itself lives on until the last
    // task releases it.
    cutTasks();
}

void FakeDravoCommandWrapper::cutTasks()
{
    {
        // Taking the mutex waits for any report running inside with() to finish before unit is
        // cleared.
        std::lock_guard<std::recursive_mutex> lock(shared->mutex);
        shared->unit = nullptr;
    }
    // Notified after the lock is released; each sleeping task then sees unit == nullptr and its
    // sleep returns false.
    shared->wake.notify_all();
}

void FakeDravoCommandWrapper::leaveList()
{
    // The object may live on after this, but its tasks stop reporting, and calls such as
    // setTestPattern still return true while with() emits nothing.
    DravoCommandWrapper::leaveList();
    cutTasks();
}

void FakeDravoCommandWrapper::copyThumbnails()
{
    const QDir thumbnails = package.getTestPatternThumbnailsDir();
    // Copies only into an empty folder, so existing thumbnails are never replaced; QDir::Hidden
    // and QDir::System make hidden or system files count as content.
    if (!thumbnails.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty())
        return;
    const QDir source(QCoreApplication::applicationDirPath() + QStringLiteral("/tp"));
    for (const QFileInfo& file : source.entryInfoList(QDir::Files))
        QFile::copy(file.absoluteFilePath(), thumbnails.filePath(file.fileName()));
}

FakeDravoCommandWrapper::Profile FakeDravoCommandWrapper::profile() const
{
    Profile unit;
    unit.address = getURL();
    unit.n = static_cast<int>(unitNumber);
    unit.reportsWarnings = reportsWarnings;
    unit.legacyVersion = legacyVersion;
    unit.uploadFails = uploadFails;
    unit.upgradeFails = upgradeFails;
    unit.shutterBroken = shutterBroken;
    unit.firstConnectionFails = firstConnectionFails;
    unit.powerFault = powerFault;
    unit.testPatterns = testPatternList;
    return unit;
}

void FakeDravoCommandWrapper::setUrl(const QString& url)
{
    DravoCommandWrapper::setUrl(url);
    const int dot = url.lastIndexOf(QLatin1Char('.'));
    bool ok = false;
    const unsigned int number = url.mid(dot + 1).toUInt(&ok, 10);
    unitNumber = ok ? number : 0;
    // The traits match the end of the address text, not the parsed number, and can combine:
    // "x.199" ends with both "199" and "9", so it fails its first connection and also reports
    // V11.6.
    reportsWarnings = url.endsWith(QStringLiteral("233"));
    legacyVersion = url.endsWith(QStringLiteral("166"));
    uploadFails = url.endsWith(QStringLiteral("133"));
    upgradeFails = url.endsWith(QStringLiteral("134"));
    intermediateVersion = url.endsWith(QStringLiteral("9"));
    shutterBroken = url.endsWith(QStringLiteral("100"));
    firstConnectionFails = url.endsWith(QStringLiteral("199"));
    powerFault = url.endsWith(QStringLiteral("150"));
    // legacyVersion wins over intermediateVersion; any other address gets V11.8.
    const QString version = legacyVersion ? QStringLiteral("V10.1")
                            : intermediateVersion ? QStringLiteral("V11.6")
                                                  : QStringLiteral("V11.8");
    // Locked because the upgrade task also writes softwareVersion and tasks read it inside with().
    std::lock_guard<std::recursive_mutex> lock(shared->mutex);
    shared->softwareVersion = QStringLiteral("VORTANE %1 ENGINEERING BUILD").arg(version);
}

QString FakeDravoCommandWrapper::softwareVersionText() const
{
    return shared->version();
}

void FakeDravoCommandWrapper::startTask(std::function<void(Shared&, const Profile&)> body)
{
    // The task captures its own shared_ptr and a Profile taken now on the calling thread, so it
    // can run on after the unit and its members are gone.
    std::shared_ptr<Shared> state = shared;
    const Profile unit = profile();
    QThreadPool::globalInstance()->start([state, unit, body = std::move(body)] { body(*state, unit); });
}

// ---------------------------------------------------------------- operations

void FakeDravoCommandWrapper::establishConnection(int, bool)
{
    // The timeout and quiet flag are ignored; the connection task picks its wait from the state it
    // finds.
    startTask(&FakeDravoCommandWrapper::connectionTask);
}

bool FakeDravoCommandWrapper::setShutter(bool close)
{
    if (!isConnected())
        return false;
    // Without power the shutter does not move, and asking for the state it already has starts
    // nothing; both still return true.
    if (!shared->poweredOn || close == shared->shutterClosed)
        return true;
    startTask([close](Shared& state, const Profile& unit) { shutterTask(state, unit, close); });
    return true;
}

bool FakeDravoCommandWrapper::setPower(bool on)
{
    if (!isConnected())
        return false;
    // A unit with a power fault accepts the request but never changes power; asking for the
    // current power state is also a no-op that returns true.
    if (powerFault || on == shared->poweredOn)
        return true;
    startTask([on](Shared& state, const Profile& unit) { powerTask(state, unit, on); });
    return true;
}

void FakeDravoCommandWrapper::getCoolDownTime()
{
    // Reports a fixed cool-down of 5 while powered on and 10 otherwise.
    emit coolDownTimeChanged(getURL(), shared->poweredOn ? 5 : 10);
}

bool FakeDravoCommandWrapper::showID()
{
    if (!isConnected() || !shared->poweredOn)
        return false;
    // Only sleeps 3 ms and reports nothing.
    startTask([](Shared& state, const Profile&) { state.sleep(3); });
    return true;
}

bool FakeDravoCommandWrapper::uploadAndUpgrade(const QString&, QString fileName)
{
    if (!isConnected()) {
        // Ends as a failed upload, so that the row shows it and the upload
        // queue frees the unit's place.
        shared->upgrading = false;
        UpgradeMonitor* monitor = getUpgradeMonitor();
        monitor->setStatus(UpgradeStatus::UploadInProgress);
        monitor->setStatus(UpgradeStatus::Failed);
        emit softwareChanged(getURL(), QStringLiteral("Upload Error (See Log)"));
        QLOG_ERROR() << "Error uploading to " << getURL() << ": the projector is not connected";
        return false;
    }
    // Strips every ".zip" from the name; what is left becomes the software version once the
    // upgrade completes, e.g. "V12.0.zip" becomes "V12.0".
    fileName.remove(QStringLiteral(".zip"));
    // Set here as well as in uploadStarting, so a cancel arriving before the task starts is kept
    // and read by its first step.
    shared->upgrading = true;
    startTask([fileName](Shared& state, const Profile& unit) { upgradeTask(state, unit, fileName); });
    return true;
}

void FakeDravoCommandWrapper::uploadQueued()
{
    // Clears a cancel left over from an earlier upload so that it cannot stop this one.
    shared->cancelRequested = false;
}

void FakeDravoCommandWrapper::uploadStarting()
{
    shared->upgrading = true;
}

bool FakeDravoCommandWrapper::cancelUpgrade()
{
    if (!isConnected())
        return false;
    // A cancel with nothing under way is forgotten.
    if (shared->upgrading)
        shared->cancelRequested = true;
    // Returns true even when the cancel is forgotten.
    return true;
}

void FakeDravoCommandWrapper::clearUpgradeStatus()
{
    getUpgradeMonitor()->setStatus(UpgradeStatus::NotApplicable);
    // Replaces a progress or error text on the row with the version again.
    emit softwareChanged(getURL(), shared->version());
}

DravoCommandWrapper::InterrogationStart FakeDravoCommandWrapper::interrogateAndDownload(QString destination)
{
    if (!isConnected())
        return InterrogationStart::NotSent;
    startTask([destination](Shared& state, const Profile& unit) { interrogationTask(state, unit, destination); });
    return InterrogationStart::Started;
}

void FakeDravoCommandWrapper::clearInterrogatorStatus()
{
    getInterrogatorMonitor()->setStatus(InterrogatorStatus::NotApplicable);
    emit softwareChanged(getURL(), shared->version());
}

bool FakeDravoCommandWrapper::reboot()
{
    if (!isConnected())
        return false;
    startTask(&FakeDravoCommandWrapper::rebootTask);
    return true;
}

bool FakeDravoCommandWrapper::setTime(QDateTime)
{
    if (!isConnected())
        return false;
    startTask([](Shared& state, const Profile& unit) { state.sleep(2 * unit.n + 200); });
    return true;
}

bool FakeDravoCommandWrapper::setTestPattern(int id)
{
    if (!isConnected())
        return false;
    // Under the lock that a connection's reports hold, so that a connection
    // under way reports either the pattern before or this one before it.
    shared->with([id](FakeDravoCommandWrapper& self) {
        // Stored in Shared so that later connections report this pattern.
        self.shared->testPattern = id;
        emit self.testPatternChanged(self.getURL(), id);
    });
    return true;
}

bool FakeDravoCommandWrapper::setColourEnable(int colour)
{
    if (!isConnected())
        return false;
    // Only echoes the colour back; no task or state is involved.
    emit colourEnableChanged(getURL(), colour);
    return true;
}

// ---------------------------------------------------------------- tasks

void FakeDravoCommandWrapper::connectionTask(Shared& state, const Profile& unit)
{
    // This default matters only if with() fails, and then the task returns anyway.
    ConnectionStatus::StatusEnum remembered = ConnectionStatus::NotConnected;
    if (!state.with([&](FakeDravoCommandWrapper& self) {
            remembered = self.getConnectionState();
            self.setConnectionState(ConnectionStatus::Connecting);
        }))
        return;
    // Example for a "199" unit: n = 199 waits 2·199 + 200 = 598 ms and fails; the retry starts
    // from ConnectionError, waits RECONNECT_MS and connects.
    const bool afterError = remembered == ConnectionStatus::ConnectionError;
    if (!state.sleep(afterError ? RECONNECT_MS : 2 * unit.n + 200))
        return;
    state.with([&](FakeDravoCommandWrapper& self) {
        if (unit.firstConnectionFails && !afterError) {
            self.setConnectionState(ConnectionStatus::ConnectionError);
            return;
        }
        self.setConnectionState(ConnectionStatus::Connected);
        const QString& address = unit.address;
        emit self.nameChanged(address, QStringLiteral("KORVA T7R5 #%1 (fake)").arg(unit.n));
        emit self.idChanged(address, unit.n);
        // Read directly, since with() already holds the mutex that guards softwareVersion.
        emit self.softwareChanged(address, state.softwareVersion);
        emit self.powerChanged(address, PowerStatus::Standby, !unit.powerFault);
        emit self.shutterChanged(address, true, unit.shutterBroken, state.poweredOn);
        const int warnings = unit.reportsWarnings ? 2 : 0;
        // Example: "…166" reports 1 error, "…100" 2 errors, "…233" 2 warnings and no errors.
        const int errors = (unit.legacyVersion || unit.powerFault) ? 1 : unit.shutterBroken ? 2 : 0;
        emit self.statusChanged(address, warnings, errors, 0);
        emit self.testPatternListChanged(address, unit.testPatterns);
        emit self.testPatternChanged(address, state.testPattern);
    });
}

void FakeDravoCommandWrapper::powerTask(Shared& state, const Profile& unit, bool on)
{
    // Set before the first wait, so a repeated setPower with the same value during warm-up or
    // cool-down starts nothing, and setShutter meanwhile sees the new power state.
    state.poweredOn = on;
    if (!state.sleep(2 * unit.n + 200))
        return;
    if (!state.with([&](FakeDravoCommandWrapper& self) {
            emit self.powerChanged(unit.address, on ? PowerStatus::Warmup : PowerStatus::Cooldown, true);
        }))
        return;
    // Example for n = 50: Warmup after 300 ms, On 5000 ms later, and the shutter opens 510 ms
    // after that.
    if (!state.sleep(on ? WARMUP_MS : COOLDOWN_MS))
        return;
    if (!state.with([&](FakeDravoCommandWrapper& self) {
            emit self.powerChanged(unit.address, on ? PowerStatus::On : PowerStatus::Standby, true);
        }))
        return;
    if (!state.sleep(unit.n / 5 + 500))
        return;
    // Powering on opens the shutter; going to standby closes it.
    state.shutterClosed = !on;
    state.with([&](FakeDravoCommandWrapper& self) {
        emit self.shutterChanged(unit.address, !on, unit.shutterBroken, state.poweredOn);
    });
}

void FakeDravoCommandWrapper::shutterTask(Shared& state, const Profile& unit, bool close)
{
    if (!state.sleep(2 * unit.n + 500))
        return;
    state.shutterClosed = close;
    state.with([&](FakeDravoCommandWrapper& self) {
        // A broken shutter is always reported closed, whatever was asked; power is reported on
        // because setShutter starts this task only when powered.
        emit self.shutterChanged(unit.address, close || unit.shutterBroken, unit.shutterBroken, true);
    });
}

void FakeDravoCommandWrapper::rebootTask(Shared& state, const Profile& unit)
{
    // After n + 2000 ms the unit drops to ConnectionError, so its next connection waits
    // RECONNECT_MS and succeeds even for a unit that fails first connections.
    if (!state.sleep(unit.n + 2000))
        return;
    state.with([](FakeDravoCommandWrapper& self) { self.setConnectionState(ConnectionStatus::ConnectionError); });
}

void FakeDravoCommandWrapper::upgradeTask(Shared& state, const Profile& unit, QString fileName)
{
    const QString& address = unit.address;
    // Every report goes through with() and returns false once the unit is cut off; the checked
    // ones end the task at that point.
    auto report = [&state](auto&& fn) { return state.with(fn); };
    auto setStatus = [&](int status) {
        return report([status](FakeDravoCommandWrapper& self) { self.getUpgradeMonitor()->setStatus(status); });
    };
    auto software = [&](const QString& text) {
        return report([&](FakeDravoCommandWrapper& self) { emit self.softwareChanged(address, text); });
    };
    auto upload = [&](int percent) {
        return report([&](FakeDravoCommandWrapper& self) { emit self.uploadProgress(address, percent); });
    };
    auto install = [&](int percent) {
        return report([&](FakeDravoCommandWrapper& self) { emit self.upgradeProgress(address, percent); });
    };

    // Clears upgrading on every return, so cancelUpgrade forgets any cancel that arrives after the
    // task has ended.
    struct Ended {
        Shared& state;
        ~Ended() { state.upgrading = false; }
    } ended{state};
    // Cancelled between the queue and here: nothing is uploaded.
    if (state.cancelRequested.exchange(false)) {
        setStatus(UpgradeStatus::Canceled);
        software(QStringLiteral("Upload Canceled"));
        QLOG_WARN() << "Upload to " << address << " canceled before it started";
        return;
    }
    if (!setStatus(UpgradeStatus::UploadInProgress) || !software(QStringLiteral("Uploading Upgrade File")))
        return;
    // Each step reports its percentage and then waits stepMs: for n = 100 that is 110 ms, about 11
    // s for the whole upload.
    for (int i = 1; i <= 100; ++i) {
        if (!upload(i) || !state.sleep(unit.stepMs()))
            return;
        // Fails after the tenth step's 10% has been shown, resetting the upload progress to 0
        // first.
        if (i == 10 && unit.uploadFails) {
            QLOG_ERROR() << "Error uploading to " << address << ": QNetworkError([SOME UPLOAD ERROR])";
            upload(0);
            setStatus(UpgradeStatus::Failed);
            software(QStringLiteral("Upload Error (See Log)"));
            return;
        }
        // Checked after each step's wait, so a cancel stops the upload within one step.
        if (state.cancelRequested.exchange(false)) {
            upload(0);
            setStatus(UpgradeStatus::Canceled);
            software(QStringLiteral("Upload Canceled"));
            QLOG_ERROR() << "Upload to " << address << "canceled";
            return;
        }
    }
    upload(0);
    software(QStringLiteral("Transferring File"));
    setStatus(UpgradeStatus::UpgradeInProgress);

    bool failed = false;
    // A failure at step 65 still runs that step's cancel check; failed then stops the next
    // iteration.
    for (int j = 1; j <= 100 && !failed; ++j) {
        if (!install(j) || !state.sleep(unit.stepMs()))
            return;
        // The text changes at 10% and 35% to show unpacking and then installing.
        if (j == 10)
            software(QStringLiteral("Unpacking Upgrade File"));
        if (j == 35)
            software(QStringLiteral("Installing Upgrade File"));
        if (j == 65 && unit.upgradeFails) {
            QLOG_ERROR() << "Error upgrading " << address << ": [SOME UPGRADE ERROR]";
            setStatus(UpgradeStatus::Failed);
            software(QStringLiteral("Upgrade failed (See Log)"));
            failed = true;
        }
        if (state.cancelRequested.exchange(false)) {
            upload(0);
            install(0);
            setStatus(UpgradeStatus::Canceled);
            software(QStringLiteral("Upgrade Canceled"));
            QLOG_ERROR() << "Upgrade of " << address << "canceled";
            return;
        }
    }
    // Both bars are zeroed whether the installation failed or completed.
    upload(0);
    install(0);
    if (failed) {
        QLOG_ERROR() << "Upgrade of " << address << "failed: Upgrade failed [SOME ERROR]";
        return;
    }
    setStatus(UpgradeStatus::Completed);
    report([&](FakeDravoCommandWrapper& self) {
        {
            // with() already holds this mutex; the recursive mutex allows locking it again here.
            std::lock_guard<std::recursive_mutex> lock(state.mutex);
            state.softwareVersion = fileName;
        }
        // The reboot of a unit that is connected starts from the GUI thread's
        // point of view like any other: a task of its own.
        self.reboot();
        emit self.softwareChanged(address, QStringLiteral("Reboot Command Sent"));
    });
    QLOG_INFO() << "Upgrade of " << address << " complete, Reboot Command Sent";
}

void FakeDravoCommandWrapper::interrogationTask(Shared& state, const Profile& unit, QString destination)
{
    const QString& address = unit.address;
    auto report = [&state](auto&& fn) { return state.with(fn); };
    auto software = [&](const QString& text) {
        return report([&](FakeDravoCommandWrapper& self) { emit self.softwareChanged(address, text); });
    };
    auto setStatus = [&](int status) {
        return report([status](FakeDravoCommandWrapper& self) { self.getInterrogatorMonitor()->setStatus(status); });
    };

    // The package goes into the destination folder and is written only if no such file exists yet.
    const QString packagePath = destination + QLatin1Char('/') + DUMMY_PACKAGE_NAME;
    QFile package(packagePath);
    QByteArray block;
    // A newly created file gets one block of DUMMY_BLOCK_BYTES filler per step, written instead of
    // sleeping, for 3,000,000 bytes after 100 steps; if the file already exists or cannot be
    // opened, block stays empty and each step sleeps stepMs.
    if (!package.exists() && package.open(QIODevice::WriteOnly))
        block = QByteArray(DUMMY_BLOCK_BYTES, 'x');

    if (!setStatus(InterrogatorStatus::InterrogationInProgress) || !software(QStringLiteral("Interrogating...")))
        return;
    bool failed = false;
    for (int i = 1; i <= 100 && !failed; ++i) {
        if (!report([&](FakeDravoCommandWrapper& self) { emit self.interrogatorProgress(address, i); }))
            return;
        if (!block.isEmpty())
            package.write(block);
        else if (!state.sleep(unit.stepMs()))
            return;
        // Uses the upgradeFails trait, so a "134" unit also fails its interrogations at 65%.
        if (i == 65 && unit.upgradeFails) {
            QLOG_ERROR() << "Error interrogating " << address << ": [SOME INTERROGATION ERROR]";
            setStatus(InterrogatorStatus::Failed);
            software(QStringLiteral("Interrogation failed (See Log)"));
            failed = true;
        }
    }
    // Closed only when it was opened for writing.
    if (!block.isEmpty())
        package.close();
    // Progress is reset both after a failure and before a download starts.
    report([&](FakeDravoCommandWrapper& self) { emit self.interrogatorProgress(address, 0); });
    if (failed)
        return;
    software(QStringLiteral("Downloading Interrogator File"));
    setStatus(InterrogatorStatus::DownloadInProgress);
    report([&](FakeDravoCommandWrapper& self) {
        // Hands the package to the download as a local file URL, with the destination folder (with
        // a trailing slash) as its target.
        emit self.startDownload(QUrl::fromLocalFile(packagePath), QUrl::fromLocalFile(destination + QLatin1Char('/')),
                                address);
    });
    QLOG_INFO() << "Interrogation of " << address << " complete, starting download";
}
