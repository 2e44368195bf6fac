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
        <source>Missed call from %@</source>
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
        <source>baresip&apos;s ctrl_tcp has no password: anyone who can reach it sees your calls and can place calls.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Where baresip&apos;s ctrl_tcp listens: ctrl_tcp_listen in ~/.baresip/config.</source>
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
        <source>No system bus: phone modems are not followed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for ModemManager.</source>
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
        <source>No session bus: KDE Connect is not followed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for KDE Connect.</source>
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
</context>
</TS>
