// SPDX-License-Identifier: MIT
#include "CallSources.h"

#include "AppController.h"
#include "CallSource.h"
#include "KVE_UserDefaults.h"

namespace CallSources {

// Builds the call sources listed in the registration table and hands them to the controller, with
// their settings read from the user defaults through two small functions, one for text and one for
// switches.
CallSourceSettingsReader settingsReader()
{
    return {
        [](const QString &key) { return KVE_UserDefaults::readDefault(key).toString(); },
        [](const QString &key) { return KVE_UserDefaults::readBoolDefault(key); },
    };
}

std::vector<std::unique_ptr<CallSource>> addAll(AppController &controller)
{
    std::vector<std::unique_ptr<CallSource>> sources;
    for (const CallSourceRow &row : CallSourceRegistry::rows()) {
        if (!row.make)
            continue;
        std::unique_ptr<CallSource> source = row.make();
        source->setSourceId(row.id);
        std::function<void()> configure;
        // Holds the row by reference and the source by plain pointer, so both the table and the
        // returned vector must outlive the last call of configure.
        if (row.configure)
            configure = [&row, source = source.get()] { row.configure(*source, settingsReader()); };
        controller.addCallSource(source.get(), row.enabled.key, std::move(configure));
        sources.push_back(std::move(source));
    }
    return sources;
}

} // namespace CallSources
