<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>global</name>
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
    <message>
        <source>“%@” already exists. Do you want to replace it?</source>
        <translation>„%@“ ist bereits vorhanden. Möchten Sie die Datei ersetzen?</translation>
    </message>
    <message>
        <source>Replacing it overwrites its contents.</source>
        <translation>Beim Ersetzen wird ihr Inhalt überschrieben.</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>The log could not be saved as &quot;%@&quot;.</source>
        <translation>Das Protokoll konnte nicht als „%@“ gesichert werden.</translation>
    </message>
    <message>
        <source>Save Log</source>
        <translation>Protokoll sichern</translation>
    </message>
</context>
</TS>
