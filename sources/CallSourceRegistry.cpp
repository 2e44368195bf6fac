// SPDX-License-Identifier: MIT
#include "CallSourceRegistry.h"

// CallSourceRows.inc is written by sources/CMakeLists.txt: one
// CORVANE_SOURCE_ROW(name) per source the build has, each defined by
// CallSourceRow <name>Row() in the source's folder.
#define CORVANE_SOURCE_ROW(name) CallSourceRow name##Row();
#include "CallSourceRows.inc"
#undef CORVANE_SOURCE_ROW

namespace CallSourceRegistry {

const QList<CallSourceRow> &rows()
{
    static const QList<CallSourceRow> table = {
#define CORVANE_SOURCE_ROW(name) name##Row(),
#include "CallSourceRows.inc"
#undef CORVANE_SOURCE_ROW
    };
    return table;
}

const CallSourceRow *row(QStringView id)
{
    for (const CallSourceRow &row : rows()) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

QVariantMap defaults()
{
    QVariantMap values;
    for (const CallSourceRow &row : rows()) {
        values.insert(row.enabled.key, row.enabled.defaultValue);
        for (const CallSourceSetting &setting : row.settings)
            values.insert(setting.key, setting.defaultValue);
    }
    return values;
}

} // namespace CallSourceRegistry
