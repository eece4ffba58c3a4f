/*
 * Classifies a checked row by its upgrade and interrogation statuses, and turns the tally of
 * passed-over rows into warning texts. `of` picks one State per row, `add` counts rows per State
 * or merges another tally, and `advice()` gives one sentence for each busy State that has rows,
 * built through `CommandTally::counted`.
 */
#include "app/controller/BusyRows.h"

#include "app/controller/CommandTally.h"
#include "app/status/InterrogatorStatus.h"
#include "app/status/UpgradeStatus.h"

BusyRows::State BusyRows::of(int upgradeStatus, int interrogatorStatus)
{
    if (UpgradeStatus::isUnderWay(upgradeStatus))
        return State::Upgrading;
    if (InterrogatorStatus::isUnderWay(interrogatorStatus))
        return State::Interrogating;
    // Nothing is under way but a status is still set, so the work has ended and waits to be
    // cleared; both statuses at NotApplicable means Free.
    if (upgradeStatus != UpgradeStatus::NotApplicable || interrogatorStatus != InterrogatorStatus::NotApplicable)
        return State::Ended;
    return State::Free;
}

QString BusyRows::advice(State state, int count)
{
    // The count picks the wording: Upgrading with 3 gives "3 Projectors are still upgrading: use
    // Cancel upgrade".
    const bool one = count == 1;
    switch (state) {
    case State::Free:
        break;
    case State::Upgrading:
        return CommandTally::counted(one ? QStringLiteral("%1 %2 is still upgrading: use Cancel upgrade")
                                         : QStringLiteral("%1 %2 are still upgrading: use Cancel upgrade"),
                                     count);
    case State::Interrogating:
        return CommandTally::counted(one ? QStringLiteral("%1 %2 is still interrogating: clear it once it has finished")
                                         : QStringLiteral("%1 %2 are still interrogating: clear them once they have "
                                                          "finished"),
                                     count);
    case State::Ended:
        return CommandTally::counted(one ? QStringLiteral("%1 %2 skipped: clear its upgrade or interrogation status first")
                                         : QStringLiteral("%1 %2 skipped: clear their upgrade or interrogation status "
                                                          "first"),
                                     count);
    }
    // Free falls through the switch and gets the empty string.
    return QString();
}

void BusyRows::add(State state)
{
    // `counts` is indexed by the enum's value, so its four slots follow the order of State.
    ++counts[size_t(state)];
}

void BusyRows::add(const BusyRows& other)
{
    for (size_t i = 0; i < counts.size(); ++i)
        counts[i] += other.counts[i];
}

QStringList BusyRows::advice() const
{
    QStringList texts;
    // Free is left out, and this fixed order sets the order of the texts whatever order the rows
    // were added in.
    for (const State state : {State::Upgrading, State::Interrogating, State::Ended}) {
        if (counts[size_t(state)] > 0)
            texts.append(advice(state, counts[size_t(state)]));
    }
    return texts;
}
