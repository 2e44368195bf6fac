<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>ui</name>
    <message>
        <source>Corvane Skype Monitor launched.</source>
        <translation>Corvane Skype Monitor gestartet.</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Disconnected.</source>
        <translation>Getrennt.</translation>
    </message>
    <message>
        <source>Successfully connected to Skype.</source>
        <translation>Erfolgreich mit Skype verbunden.</translation>
    </message>
    <message>
        <source>Failed to connect.</source>
        <translation>Verbindung fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Unknown response from Skype.</source>
        <translation>Unbekannte Antwort von Skype.</translation>
    </message>
    <message>
        <source>Skype became available.</source>
        <translation>Skype ist verfügbar.</translation>
    </message>
    <message>
        <source>Skype became unavailable.</source>
        <translation>Skype ist nicht mehr verfügbar.</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Skype detected incoming call from "%@" ("%@").</source>
        <translation>Skype meldet einen Anruf von „%@“ („%@“).</translation>
    </message>
    <message>
        <source>Split Log View</source>
        <translation>Protokoll teilen</translation>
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
        <source>Corvane Skype Monitor</source>
        <translation>Corvane Skype Monitor</translation>
    </message>
    <message>
        <source>Command:</source>
        <translation>Befehl:</translation>
    </message>
    <message>
        <source>A command for Skype, sent on Return</source>
        <translation>Ein Befehl für Skype, gesendet mit der Eingabetaste</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Ablage</translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation>Einstellungen …</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Darstellung</translation>
    </message>
    <message>
        <source>Save Log…</source>
        <translation>Protokoll sichern …</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alles auswählen</translation>
    </message>
    <message>
        <source>Find…</source>
        <translation>Suchen …</translation>
    </message>
    <message>
        <source>Split Log</source>
        <translation>Protokoll teilen</translation>
    </message>
    <message>
        <source>Find:</source>
        <translation>Suchen:</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Match Case</source>
        <translation>Groß-/Kleinschreibung beachten</translation>
    </message>
    <message>
        <source>Not found</source>
        <translation>Nicht gefunden</translation>
    </message>
    <message>
        <source>Wrapped around</source>
        <translation>Am Anfang fortgesetzt</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Log every line from and to Skype</source>
        <translation>Jede Zeile von und zu Skype protokollieren</translation>
    </message>
    <message>
        <source>Start monitoring at launch</source>
        <translation>Überwachung beim Start beginnen</translation>
    </message>
    <message>
        <source>Strip prefix:</source>
        <translation>Vorwahl entfernen:</translation>
    </message>
    <message>
        <source>Add prefix:</source>
        <translation>Vorwahl hinzufügen:</translation>
    </message>
    <message>
        <source>Format phone numbers with the address book's formats</source>
        <translation>Telefonnummern mit den Formaten des Adressbuchs formatieren</translation>
    </message>
</context>
</TS>
