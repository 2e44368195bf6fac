// SPDX-License-Identifier: MIT
#pragma once

class AppController;
class BaresipSource;

namespace CallSources {

// Hands the SIP softphone source to the controller, switched by sipEnabled
// and given sipAddress and sipAllowRemoteAddress at each start.
void addSip(AppController &controller, BaresipSource &sip);

} // namespace CallSources
