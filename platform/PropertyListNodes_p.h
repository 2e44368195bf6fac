// SPDX-License-Identifier: MIT
#pragma once

// Counting the values a property list expands to, against maxNodes. Internal
// to the platform library.

#include "PropertyList.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace PropertyList::detail {

inline QString tooManyNodes()
{
    return QStringLiteral("expands to more than %1 values").arg(maxNodes);
}

// No containers beyond the property-list ones.
struct NoFields
{
    std::optional<QVariantMap> operator()(const QVariant &) const { return std::nullopt; }
};

// Adds what value expands to (itself, and for a container every key and
// everything under it) to *count. Stops as soon as *count passes limit, so
// that a value whose lists share each other costs no more than the budget,
// and does not descend past maxDepth (the writers refuse that nesting).
// fieldsOf gives the keyed fields of further container types (the keyed
// archive's objects), which count as a dictionary does.
template <typename FieldsOf = NoFields>
void countNodes(const QVariant &value, qint64 limit, qint64 *count, FieldsOf fieldsOf = {}, int depth = 1)
{
    if (++*count > limit || depth > maxDepth)
        return;
    const auto countEntries = [&](const auto &entries) {
        for (auto it = entries.cbegin(); it != entries.cend() && *count <= limit; ++it) {
            ++*count; // the key
            countNodes(it.value(), limit, count, fieldsOf, depth + 1);
        }
    };
    switch (value.typeId()) {
    case QMetaType::QStringList:
        *count += value.toStringList().size();
        return;
    case QMetaType::QVariantList:
        for (const QVariant &element : value.toList()) {
            countNodes(element, limit, count, fieldsOf, depth + 1);
            if (*count > limit)
                return;
        }
        return;
    case QMetaType::QVariantMap:
        countEntries(value.toMap());
        return;
    case QMetaType::QVariantHash:
        countEntries(value.toHash());
        return;
    default:
        if (const std::optional<QVariantMap> fields = fieldsOf(value))
            countEntries(*fields);
        return;
    }
}

inline bool withinNodeBudget(const QVariant &value)
{
    qint64 count = 0;
    countNodes(value, maxNodes, &count);
    return count <= maxNodes;
}

} // namespace PropertyList::detail
