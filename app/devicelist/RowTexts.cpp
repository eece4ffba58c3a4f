// The composed texts of a projector row.

#include "app/devicelist/RowTexts.h"

#include "app/devicelist/IDeviceListModel.h"
#include "app/status/ColourEnableColours.h"
#include "app/status/InterrogatorStatus.h"
#include "app/status/UpgradeStatus.h"

#include <QStandardItem>
#include <QVariant>

namespace {

using Role = IDeviceListModel::Role;

// The stored roles that update reads to compose its texts. dependsOn answers true only for these,
// so any role that update starts reading must be added here too.
constexpr int INPUTS[] = {Role::role_Software,         Role::role_ColourEnable,      Role::role_UploadProgress,
                          Role::role_UpgradeProgress,  Role::role_UpgradeStatus,     Role::role_DownloadProgress,
                          Role::role_InterrogatorProgress, Role::role_InterrogatorStatus};

void setText(QStandardItem* item, int role, const QString& text)
{
    // setData is called only when the stored value would really change. An empty text clears the
    // role, but only if the role holds a value.
    const QVariant current = item->data(role);
    // An empty text is stored as no value, an invalid QVariant, rather than as an empty string.
    if (text.isEmpty()) {
        if (current.isValid())
            item->setData(QVariant(), role);
    } else if (current.toString() != text) {
        item->setData(text, role);
    }
}

} // namespace

// The match is exact. "<b>REBOOT</b> Command Sent..." becomes "REBOOT Command Sent...", while any
// other text, marked or not, is returned unchanged.
QString RowTexts::software(const QString& reported)
{
    // Only the two command texts of the upgrade monitor carry marks; any
    // other text from a projector is shown as it is.
    for (const char* word : {"CANCEL", "REBOOT"}) {
        const QString marked = QStringLiteral("<b>%1</b> Command Sent...").arg(QLatin1String(word));
        if (reported == marked)
            return QStringLiteral("%1 Command Sent...").arg(QLatin1String(word));
    }
    return reported;
}

QString RowTexts::colourEnable(const QVariant& index)
{
    bool isNumber = false;
    // isNumber rejects a value that does not convert to int. The range test then rejects numbers
    // outside White through Black, for example -1.
    const int value = index.toInt(&isNumber);
    if (!index.isValid() || !isNumber || value < ColourEnableColours::White || value > ColourEnableColours::Black)
        return QString();
    return ColourEnableColours::indexToString(static_cast<ColourEnableColours::ColourEnableColoursEnum>(value));
}

// Each status reads only the percent that belongs to it. UploadInProgress with uploadPercent 42
// gives "Uploading 42%" and ignores upgradePercent. A status with no case here gives an empty
// text, which update stores as no value.
QString RowTexts::upgrade(int status, int uploadPercent, int upgradePercent)
{
    switch (status) {
    case UpgradeStatus::UploadQueued:
        return QStringLiteral("Queued");
    case UpgradeStatus::UploadInProgress:
        return QStringLiteral("Uploading %1%").arg(uploadPercent);
    case UpgradeStatus::UpgradeInProgress:
        return QStringLiteral("Upgrading %1%").arg(upgradePercent);
    case UpgradeStatus::Completed:
        return QStringLiteral("Upgraded");
    case UpgradeStatus::Failed:
        return QStringLiteral("Upgrade failed");
    case UpgradeStatus::Canceled:
        return QStringLiteral("Upgrade canceled");
    default:
        return QString();
    }
}

// InterrogationInProgress with interrogationPercent 30 gives "Interrogating 30%".
// DownloadInProgress shows downloadPercent instead. A status with no case here gives an empty
// text.
QString RowTexts::interrogation(int status, int interrogationPercent, int downloadPercent)
{
    switch (status) {
    case InterrogatorStatus::InterrogationInProgress:
        return QStringLiteral("Interrogating %1%").arg(interrogationPercent);
    case InterrogatorStatus::DownloadInProgress:
        return QStringLiteral("Downloading %1%").arg(downloadPercent);
    case InterrogatorStatus::Completed:
        return QStringLiteral("Interrogated");
    case InterrogatorStatus::Failed:
        return QStringLiteral("Interrogation failed");
    default:
        return QString();
    }
}

bool RowTexts::dependsOn(int role)
{
    for (int input : INPUTS) {
        if (input == role)
            return true;
    }
    return false;
}

bool RowTexts::dependOn(const QVector<int>& roles)
{
    // An empty list stands for every role, so it always counts as touching a composed text.
    if (roles.isEmpty())
        return true;
    for (int role : roles) {
        if (dependsOn(role))
            return true;
    }
    return false;
}

void RowTexts::update(QStandardItem* item)
{
    if (!item)
        return;
    // A role that holds no value reads as 0 here, because an invalid QVariant converts to 0.
    const auto number = [item](int role) { return item->data(role).toInt(); };
    setText(item, Role::role_SoftwareString, software(item->data(Role::role_Software).toString()));
    setText(item, Role::role_ColourEnableString, colourEnable(item->data(Role::role_ColourEnable)));
    setText(item, Role::role_UpgradeString,
            upgrade(number(Role::role_UpgradeStatus), number(Role::role_UploadProgress),
                    number(Role::role_UpgradeProgress)));
    setText(item, Role::role_InterrogatorString,
            interrogation(number(Role::role_InterrogatorStatus), number(Role::role_InterrogatorProgress),
                          number(Role::role_DownloadProgress)));
}
