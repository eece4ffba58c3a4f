#pragma once

// Marks in the log the moment the projector list is on the screen: from the
// first correct login on, the first frame drawn with a new number of rows
// writes "Projector list drawn with N rows". The start-up benchmark and the
// program's tests read it.
//
// Threads: made on the GUI thread. The window may draw on a render thread of
// its own; the count a frame shows is taken while the window synchronises
// its scene (the GUI thread is blocked then), and logged once that frame has
// been swapped onto the screen.

#include <QObject>
#include <QPointer>

#include <atomic>

class DeviceListModel;
class QQuickWindow;

class ListFrameMark : public QObject {
    Q_OBJECT

public:
    explicit ListFrameMark(QQuickWindow* window, QObject* parent = nullptr);

    static QString lineFor(int rows);

private:
    void watch();

    QPointer<DeviceListModel> m_model;
    std::atomic<bool> m_watching{false};
    // Written on the GUI thread, read while the scene synchronises.
    std::atomic<int> m_rowsToShow{0};
    // Render thread only.
    int m_rowsSynchronised = -1;
    int m_rowsLogged = -1;
};
