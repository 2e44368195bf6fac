<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>global</name>
    <message>
        <source>File Format:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plain Text (TXT)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rich Text Format (RTF)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Log As:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%@ Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>“%@” already exists. Do you want to replace it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replacing it overwrites its contents.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The log could not be saved as &quot;%@&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Log</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
