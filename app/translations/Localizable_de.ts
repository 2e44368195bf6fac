<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>Localizable</name>
    <message>
        <source>Split Log View</source>
        <translation>Protokoll aufteilen</translation>
    </message>
    <message>
        <source>Clear Log</source>
        <translation>Protokoll leeren</translation>
    </message>
    <message>
        <source>Save Log...</source>
        <translation>Protokoll sichern …</translation>
    </message>
    <message>
        <source>File Format:</source>
        <translation>Dateiformat:</translation>
    </message>
    <message>
        <source>Plain Text (TXT)</source>
        <translation>Reiner Text (TXT)</translation>
    </message>
    <message>
        <source>Rich Text Format (RTF)</source>
        <translation>Rich Text Format (RTF)</translation>
    </message>
    <message>
        <source>Save Log As:</source>
        <translation>Protokoll sichern unter:</translation>
    </message>
    <message>
        <source>%@ Log</source>
        <translation>%@-Protokoll</translation>
    </message>
</context>
</TS>
