// SPDX-License-Identifier: MIT
#include "CallModel.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace CallModel {

namespace {

    // Translates the call model's enums into text ids and back, with one table per enum serving
    // both ways. The public functions only choose the table; idOf() and valueOf() search it from
    // the top. A value without a row becomes an empty string, and an id without a row an empty
    // optional, so callers have to handle both.
    template <typename Enum, size_t N> QString idOf(const std::array<std::pair<Enum, QStringView>, N> &ids, Enum value)
    {
        for (const auto &[known, id] : ids) {
            if (known == value)
                return id.toString();
        }
        return QString();
    }

    // The comparison is exact, case included: "missed" gives Outcome::Missed, "Missed" gives
    // nullopt.
    template <typename Enum, size_t N>
    std::optional<Enum> valueOf(const std::array<std::pair<Enum, QStringView>, N> &ids, QStringView id)
    {
        for (const auto &[value, known] : ids) {
            if (known == id)
                return value;
        }
        return std::nullopt;
    }

    constexpr std::array<std::pair<Direction, QStringView>, 2> directionIds { {
        { Direction::Incoming, u"incoming" },
        { Direction::Outgoing, u"outgoing" },
    } };

    // A new outcome needs a row and a larger size. Too small a size does not compile; too large a
    // one adds a blank row, whose empty id an empty input would match.
    constexpr std::array<std::pair<Outcome, QStringView>, 7> outcomeIds { {
        { Outcome::Answered, u"answered" },
        { Outcome::Missed, u"missed" },
        { Outcome::Refused, u"refused" },
        { Outcome::Busy, u"busy" },
        { Outcome::Cancelled, u"cancelled" },
        { Outcome::Failed, u"failed" },
        { Outcome::Unknown, u"unknown" },
    } };

    constexpr std::array<std::pair<CorvaneState, QStringView>, 5> corvaneStateIds { {
        { CorvaneState::Pending, u"pending" },
        { CorvaneState::Sent, u"sent" },
        { CorvaneState::Failed, u"failed" },
        { CorvaneState::NotSent, u"not-sent" },
        { CorvaneState::Dropped, u"dropped" },
    } };

} // namespace

QString directionId(Direction direction)
{
    return idOf(directionIds, direction);
}
QString outcomeId(Outcome outcome)
{
    return idOf(outcomeIds, outcome);
}
QString corvaneStateId(CorvaneState state)
{
    return idOf(corvaneStateIds, state);
}
std::optional<Direction> directionFromId(QStringView id)
{
    return valueOf(directionIds, id);
}
std::optional<Outcome> outcomeFromId(QStringView id)
{
    return valueOf(outcomeIds, id);
}
std::optional<CorvaneState> corvaneStateFromId(QStringView id)
{
    return valueOf(corvaneStateIds, id);
}

} // namespace CallModel
