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
</context>
</TS>
