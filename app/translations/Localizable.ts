<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>Localizable</name>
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
</context>
</TS>
