// The log mark of the first frame that shows the projector list's rows.

#include "main/ListFrameMark.h"

#include "app/devicelist/DeviceListModel.h"
#include "app/ui/UIController.h"
#include "platform/qslog/QsLog.h"

#include <QQuickWindow>

ListFrameMark::ListFrameMark(QQuickWindow* window, QObject* parent) : QObject(parent)
{
    connect(UIController::getInstance(), &UIController::loginSuccess, this, &ListFrameMark::watch);
    connect(
        window, &QQuickWindow::afterSynchronizing, this,
        [this] {
            if (m_watching)
                m_rowsSynchronised = m_rowsToShow;
        },
        Qt::DirectConnection);
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            if (!m_watching || m_rowsSynchronised < 0 || m_rowsSynchronised == m_rowsLogged)
                return;
            m_rowsLogged = m_rowsSynchronised;
            QLOG_INFO().noquote() << lineFor(m_rowsLogged);
        },
        Qt::DirectConnection);
}

QString ListFrameMark::lineFor(int rows)
{
    return QStringLiteral("Projector list drawn with %1 rows").arg(rows);
}

void ListFrameMark::watch()
{
    // The scene loads the list's page on the same signal, in the same turn of
    // the event loop, so the next synchronisation already holds it.
    m_model = UIController::getInstance()->getDeviceListModel();
    if (!m_model)
        return;
    m_rowsToShow = m_model->rowCount();
    connect(m_model, &DeviceListModel::countChanged, this, [this] {
        if (m_model)
            m_rowsToShow = m_model->rowCount();
    });
    m_watching = true;
}
