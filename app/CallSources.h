// SPDX-License-Identifier: MIT
#pragma once

class AppController;
class BaresipSource;
class KdeConnectSource;
class ModemManagerSource;

namespace CallSources {

// Hands the SIP softphone source to the controller, switched by sipEnabled
// and given sipAddress and sipAllowRemoteAddress at each start.
void addSip(AppController &controller, BaresipSource &sip);
// Hands the phone modems (modemEnabled) and KDE Connect (kdeConnectEnabled)
// to the controller.
void addModem(AppController &controller, ModemManagerSource &modem);
void addKdeConnect(AppController &controller, KdeConnectSource &kdeConnect);

} // namespace CallSources
