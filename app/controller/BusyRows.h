#pragma once

// The checked rows a command passes over because of their upgrade or
// interrogation, and the one piece of advice each kind of row gets: a row
// whose upgrade is queued or running is still upgrading (Cancel upgrade ends
// it), one whose interrogation runs is still interrogating (its status is
// cleared once it has finished), and one whose work has ended keeps its
// status until it is cleared. Every command that passes such rows over, and
// each clear that leaves a row whose work goes on, tells them so.

#include <QString>
#include <QStringList>

#include <array>

class BusyRows {
public:
    enum class State { Free, Upgrading, Interrogating, Ended };

    // The state of a row by its statuses (UpgradeStatus and
    // InterrogatorStatus values); work under way outweighs work ended.
    static State of(int upgradeStatus, int interrogatorStatus);
    // The advice for count rows in state; empty for Free.
    static QString advice(State state, int count);

    void add(State state);
    void add(const BusyRows& other);
    // One advice for each state that has rows: upgrading, interrogating,
    // ended.
    QStringList advice() const;

private:
    std::array<int, 4> counts{};
};
