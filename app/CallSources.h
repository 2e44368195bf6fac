// SPDX-License-Identifier: MIT
#pragma once

#include "CallSourceRegistry.h"

#include <memory>
#include <vector>

class AppController;
class CallSource;

namespace CallSources {

// The settings store, read as the sources read their settings.
CallSourceSettingsReader settingsReader();

// Makes the source of every row of the registration table that has one and
// hands it to the controller, switched by the row's enabled key and given
// its settings at each start. The sources live as long as what is returned,
// best kept until the controller has gone.
std::vector<std::unique_ptr<CallSource>> addAll(AppController &controller);

} // namespace CallSources
