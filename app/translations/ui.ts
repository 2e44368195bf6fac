<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>ui</name>
    <message>
        <source>Corvane Skype Monitor launched.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Successfully connected to Skype.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to connect.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown response from Skype.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skype became available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skype became unavailable.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skype detected incoming call from "%@" ("%@").</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Split Log View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Log...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane Skype Monitor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Command:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A command for Skype, sent on Return</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Log…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Split Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Previous</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Match Case</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wrapped around</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log every line from and to Skype</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start monitoring at launch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strip prefix:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add prefix:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Format phone numbers with the address book's formats</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incoming call</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Call ended</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Call with %@ ended after %@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Missed call</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Missed call from %@ at %@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Missed calls</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%@ missed calls from %@, last at %@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Monitoring</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not monitoring</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Monitoring, but no call source is connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last call: %@ at %@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 missed call</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%@ missed calls</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calls</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Activity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Calls…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear History…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Caller</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Call</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Source</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Duration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yesterday %@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown caller</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane was not told of this call.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The monitor ended before Corvane was told of this call.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ringing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calling</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>In progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incoming</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Outgoing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Missed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not answered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Busy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interrupted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SIP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phone modem</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>KDE Connect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Router</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phone system</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MQTT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Search names and numbers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All sources</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy Number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Call Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send to Corvane Again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export Calls</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The calls could not be exported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear the call history?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every call in the history is removed for good. Corvane&apos;s own call log is not touched.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear History</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No calls yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No calls match.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calls are not kept this time; the activity log says why.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The call history %@ could not be read (%@); it was kept as %@ and a new one was started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The call history %@ could not be read (%@) nor kept aside; calls are not kept this time.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The call history %@ is from a newer version of the monitor; it is left as it is and calls are not kept this time.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The call history %@ cannot be opened (%@); calls are not kept this time.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The call history cannot be written (%@); the calls are kept in memory and written when there is room.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The call history is written again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The call history could not keep up: its oldest unwritten changes were lost.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The call history is off.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep running in the tray when the window is closed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show a desktop notification for each call</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The desktop has no tray to keep the monitor in.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start at login could not be changed.</source>
        <source>SIP detected incoming call from &quot;%@&quot; (&quot;%@&quot;).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connected to the SIP softphone at %@.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The SIP softphone at %@ went away; waiting for it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for the SIP softphone at %@.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The SIP softphone address is not used: %@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%@&quot; is not an address of the form host:port.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%@ is not on this computer: tick &quot;Allow a softphone on another computer&quot; to use it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open %@ calls dropped without an end: %ld.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every call source is switched off; switch one on in the preferences.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Call sources</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changes take effect when monitoring next starts.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skype</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SIP softphone (baresip)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Address:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Allow a softphone on another computer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>baresip's ctrl_tcp has no password: anyone who can reach it sees your calls and can place calls.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Where baresip's ctrl_tcp listens: ctrl_tcp_listen in ~/.baresip/config.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phone detected incoming call from &quot;%@&quot; (&quot;%@&quot;).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phone modem found: %@.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phone modem gone: %@.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No system bus: phone modems are not followed; switch modem calls off in Preferences.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ModemManager is not running: install it for modem calls, or switch modem calls off in Preferences.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ModemManager went away; waiting for it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>KDE Connect: %@ is reachable.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>KDE Connect: %@ is no longer reachable.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No session bus: KDE Connect is not followed; switch Android phones off in Preferences.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>KDE Connect is not running: install it for calls of a paired Android phone, or switch Android phones off in Preferences.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>KDE Connect went away; waiting for it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phone modems (ModemManager)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calls of a modem with voice that ModemManager runs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Android phones (KDE Connect)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calls of a phone paired with KDE Connect, with its telephony plugin on. KDE Connect tells of the ring only.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane was not told of the call from &quot;%@&quot; (&quot;%@&quot;): osascript was not found on PATH.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane was not told of the call from &quot;%@&quot; (&quot;%@&quot;): osascript could not be started: %@.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane was not told of the call from &quot;%@&quot; (&quot;%@&quot;): osascript exited with status %@: %@.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane was not told of the call from &quot;%@&quot; (&quot;%@&quot;): osascript exited with status %@.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane was not told of the call from &quot;%@&quot; (&quot;%@&quot;): osascript was ended after 120 seconds.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane was not told of the call from &quot;%@&quot; (&quot;%@&quot;): osascript was killed by signal %@.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane was not told of the call from &quot;%@&quot; (&quot;%@&quot;): the monitor quit before osascript had run.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane was not told that the call from &quot;%@&quot; (&quot;%@&quot;) ended: osascript was not found on PATH.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane was not told that the call from &quot;%@&quot; (&quot;%@&quot;) ended: osascript could not be started: %@.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane was not told that the call from &quot;%@&quot; (&quot;%@&quot;) ended: osascript exited with status %@: %@.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane was not told that the call from &quot;%@&quot; (&quot;%@&quot;) ended: osascript exited with status %@.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane was not told that the call from &quot;%@&quot; (&quot;%@&quot;) ended: osascript was ended after 120 seconds.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane was not told that the call from &quot;%@&quot; (&quot;%@&quot;) ended: osascript was killed by signal %@.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane was not told that the call from &quot;%@&quot; (&quot;%@&quot;) ended: the monitor quit before osascript had run.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for Skype.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skype went away; waiting for it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for Skype's reply…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reply: %@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No reply from Skype.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove Log View Split</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Monitoring</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop Monitoring</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo Clear Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About Corvane Skype Monitor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvane Skype Monitor %@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tells Corvane, the call-log application, about each incoming call from Skype, the SIP softphone baresip, phone modems and Android phones.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Released under the MIT licence. Built with Qt %@.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>For example: %@ → %@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The strip prefix is taken off the start of each incoming number (case ignored), then the add prefix is put in front.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>waiting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not working</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not saved: the monitor keeps “%@” until this is corrected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read always</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Added by you</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>missing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>read already</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files that are no vCards or could not be read: %@</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Folder…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a Folder of vCards</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Numbers without a country code:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From the time zone (%@)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prefer the contact's name to the service's</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading the contact folders…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Contacts with a number: %@.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Numbers that contacts of different names share: %@; the first contact by file name names the caller.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No contacts with a number were found. Add the folders vdirsyncer or khard keep them in.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
