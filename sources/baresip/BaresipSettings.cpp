// SPDX-License-Identifier: MIT
#include "BaresipSettings.h"

#include "BaresipSource.h"
#include "CallSourceRegistry.h"

using namespace Qt::StringLiterals;

// Builds the softphone's row for the registration table: its switch, an address field and a switch
// for remote addresses, with the functions that make and configure the source. The lambdas capture
// the keys by value because they outlive this call.
CallSourceRow baresipRow()
{
    const QString addressKey = QString::fromUtf16(BaresipSettings::addressKey);
    const QString allowRemoteKey = QString::fromUtf16(BaresipSettings::allowRemoteAddressKey);
    const QString defaultAddress = QString::fromUtf16(BaresipSource::defaultAddress);

    CallSourceRow row;
    row.id = u"sip"_s;
    row.enabled.key = QString::fromUtf16(BaresipSettings::enabledKey);
    row.enabled.defaultValue = true;
    row.enabled.label = u"SIP softphone (baresip)"_s;

    CallSourceSetting address;
    address.key = addressKey;
    address.kind = CallSourceSetting::Kind::Text;
    address.defaultValue = defaultAddress;
    address.label = u"Address:"_s;
    address.toolTip = u"Where baresip's ctrl_tcp listens: ctrl_tcp_listen in ~/.baresip/config."_s;
    address.placeholder = defaultAddress;
    // The source refuses what the field marks, for the same reason.
    address.problem = [allowRemoteKey](const QString &value, const CallSourceSettingsReader &settings) {
        // The verdict depends on the other switch too: "softphone:4444" is an error while remote
        // addresses are off and fine once they are on.
        return BaresipSource::parseAddress(value, settings.flag(allowRemoteKey)).error;
    };

    CallSourceSetting allowRemote;
    allowRemote.key = allowRemoteKey;
    allowRemote.defaultValue = false;
    allowRemote.label = u"Allow a softphone on another computer"_s;
    allowRemote.toolTip
        = u"baresip's ctrl_tcp has no password: anyone who can reach it sees your calls and can place calls."_s;

    row.settings = { address, allowRemote };
    row.make = [] { return std::make_unique<BaresipSource>(); };
    row.configure = [addressKey, allowRemoteKey](CallSource &source, const CallSourceSettingsReader &settings) {
        // The cast holds only for a source made by this row's make. setAddress() just stores the
        // values; start() parses them, so configure has to run before it.
        static_cast<BaresipSource &>(source).setAddress(settings.text(addressKey), settings.flag(allowRemoteKey));
    };
    return row;
}
