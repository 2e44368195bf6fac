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
        <translation>&amp;Datei</translation>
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
        <translation>&amp;Ansicht</translation>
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
        <translation>Protokoll aufteilen</translation>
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
    <message>
        <source>Incoming call</source>
        <translation>Eingehender Anruf</translation>
    </message>
    <message>
        <source>Call ended</source>
        <translation>Anruf beendet</translation>
    </message>
    <message>
        <source>Call with %@ ended after %@</source>
        <translation>Anruf mit %@ nach %@ beendet</translation>
    </message>
    <message>
        <source>Missed call</source>
        <translation>Verpasster Anruf</translation>
    </message>
    <message>
        <source>Missed call from %@ at %@</source>
        <translation>Verpasster Anruf von %@ um %@</translation>
    </message>
    <message>
        <source>Missed calls</source>
        <translation>Verpasste Anrufe</translation>
    </message>
    <message>
        <source>%@ missed calls from %@, last at %@</source>
        <translation>%@ verpasste Anrufe von %@, zuletzt um %@</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Monitoring</source>
        <translation>Überwachung läuft</translation>
    </message>
    <message>
        <source>Not monitoring</source>
        <translation>Überwachung angehalten</translation>
    </message>
    <message>
        <source>Monitoring, but no call source is connected</source>
        <translation>Überwachung läuft, aber keine Anrufquelle ist verbunden</translation>
    </message>
    <message>
        <source>Last call: %@ at %@</source>
        <translation>Letzter Anruf: %@ um %@</translation>
    </message>
    <message>
        <source>Show Window</source>
        <translation>Fenster zeigen</translation>
    </message>
    <message>
        <source>Hide Window</source>
        <translation>Fenster ausblenden</translation>
    </message>
    <message>
        <source>1 missed call</source>
        <translation>1 verpasster Anruf</translation>
    </message>
    <message>
        <source>%@ missed calls</source>
        <translation>%@ verpasste Anrufe</translation>
    </message>
    <message>
        <source>Calls</source>
        <translation>Anrufe</translation>
    </message>
    <message>
        <source>Activity</source>
        <translation>Aktivität</translation>
    </message>
    <message>
        <source>Export Calls…</source>
        <translation>Anrufe exportieren …</translation>
    </message>
    <message>
        <source>Clear History…</source>
        <translation>Verlauf löschen …</translation>
    </message>
    <message>
        <source>When</source>
        <translation>Wann</translation>
    </message>
    <message>
        <source>Caller</source>
        <translation>Anrufer</translation>
    </message>
    <message>
        <source>Call</source>
        <translation>Anruf</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Quelle</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Corvane</source>
        <translation>Corvane</translation>
    </message>
    <message>
        <source>Yesterday %@</source>
        <translation>Gestern %@</translation>
    </message>
    <message>
        <source>Unknown caller</source>
        <translation>Unbekannter Anrufer</translation>
    </message>
    <message>
        <source>Corvane was not told of this call.</source>
        <translation>Corvane wurde von diesem Anruf nicht unterrichtet.</translation>
    </message>
    <message>
        <source>The monitor ended before Corvane was told of this call.</source>
        <translation>Der Monitor endete, bevor Corvane von diesem Anruf unterrichtet wurde.</translation>
    </message>
    <message>
        <source>Ringing</source>
        <translation>Klingelt</translation>
    </message>
    <message>
        <source>Calling</source>
        <translation>Wählt</translation>
    </message>
    <message>
        <source>In progress</source>
        <translation>Läuft</translation>
    </message>
    <message>
        <source>Incoming</source>
        <translation>Eingehend</translation>
    </message>
    <message>
        <source>Outgoing</source>
        <translation>Ausgehend</translation>
    </message>
    <message>
        <source>Missed</source>
        <translation>Verpasst</translation>
    </message>
    <message>
        <source>Not answered</source>
        <translation>Nicht angenommen</translation>
    </message>
    <message>
        <source>Refused</source>
        <translation>Abgewiesen</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Besetzt</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Abgebrochen</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Interrupted</source>
        <translation>Unterbrochen</translation>
    </message>
    <message>
        <source>SIP</source>
        <translation>SIP</translation>
    </message>
    <message>
        <source>Phone modem</source>
        <translation>Telefonmodem</translation>
    </message>
    <message>
        <source>KDE Connect</source>
        <translation>KDE Connect</translation>
    </message>
    <message>
        <source>Router</source>
        <translation>Router</translation>
    </message>
    <message>
        <source>Phone system</source>
        <translation>Telefonanlage</translation>
    </message>
    <message>
        <source>MQTT</source>
        <translation>MQTT</translation>
    </message>
    <message>
        <source>Search names and numbers</source>
        <translation>Namen und Nummern suchen</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>All sources</source>
        <translation>Alle Quellen</translation>
    </message>
    <message>
        <source>Copy Number</source>
        <translation>Nummer kopieren</translation>
    </message>
    <message>
        <source>Copy Name</source>
        <translation>Namen kopieren</translation>
    </message>
    <message>
        <source>Call Back</source>
        <translation>Zurückrufen</translation>
    </message>
    <message>
        <source>Send to Corvane Again</source>
        <translation>Erneut an Corvane senden</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Undo Delete</source>
        <translation>Rückgängig: Löschen</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Exportieren …</translation>
    </message>
    <message>
        <source>Export Calls</source>
        <translation>Anrufe exportieren</translation>
    </message>
    <message>
        <source>The calls could not be exported.</source>
        <translation>Die Anrufe konnten nicht exportiert werden.</translation>
    </message>
    <message>
        <source>Clear the call history?</source>
        <translation>Den Anrufverlauf löschen?</translation>
    </message>
    <message>
        <source>Every call in the history is removed for good. Corvane&apos;s own call log is not touched.</source>
        <translation>Jeder Anruf im Verlauf wird endgültig entfernt. Corvanes eigenes Anrufprotokoll bleibt unberührt.</translation>
    </message>
    <message>
        <source>Clear History</source>
        <translation>Verlauf löschen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>No calls yet.</source>
        <translation>Noch keine Anrufe.</translation>
    </message>
    <message>
        <source>No calls match.</source>
        <translation>Keine passenden Anrufe.</translation>
    </message>
    <message>
        <source>Calls are not kept this time; the activity log says why.</source>
        <translation>Anrufe werden diesmal nicht aufbewahrt; das Aktivitätsprotokoll sagt, warum.</translation>
    </message>
    <message>
        <source>The call history %@ could not be read (%@); it was kept as %@ and a new one was started.</source>
        <translation>Der Anrufverlauf %@ konnte nicht gelesen werden (%@); er wurde als %@ aufbewahrt und ein neuer begonnen.</translation>
    </message>
    <message>
        <source>The call history %@ could not be read (%@) nor kept aside; calls are not kept this time.</source>
        <translation>Der Anrufverlauf %@ konnte weder gelesen (%@) noch beiseitegelegt werden; Anrufe werden diesmal nicht aufbewahrt.</translation>
    </message>
    <message>
        <source>The call history %@ is from a newer version of the monitor; it is left as it is and calls are not kept this time.</source>
        <translation>Der Anrufverlauf %@ stammt von einer neueren Version des Monitors; er bleibt, wie er ist, und Anrufe werden diesmal nicht aufbewahrt.</translation>
    </message>
    <message>
        <source>The call history %@ cannot be opened (%@); calls are not kept this time.</source>
        <translation>Der Anrufverlauf %@ kann nicht geöffnet werden (%@); Anrufe werden diesmal nicht aufbewahrt.</translation>
    </message>
    <message>
        <source>The call history cannot be written (%@); the calls are kept in memory and written when there is room.</source>
        <translation>Der Anrufverlauf kann nicht geschrieben werden (%@); die Anrufe bleiben im Speicher und werden geschrieben, sobald wieder Platz ist.</translation>
    </message>
    <message>
        <source>The call history is written again.</source>
        <translation>Der Anrufverlauf wird wieder geschrieben.</translation>
    </message>
    <message>
        <source>The call history could not keep up: its oldest unwritten changes were lost.</source>
        <translation>Der Anrufverlauf kam nicht nach: seine ältesten ungeschriebenen Änderungen gingen verloren.</translation>
    </message>
    <message>
        <source>The call history is off.</source>
        <translation>Der Anrufverlauf ist aus.</translation>
    </message>
    <message>
        <source>Start at login</source>
        <translation>Bei der Anmeldung starten</translation>
    </message>
    <message>
        <source>Keep running in the tray when the window is closed</source>
        <translation>Nach dem Schließen des Fensters im Infobereich weiterlaufen</translation>
    </message>
    <message>
        <source>Show a desktop notification for each call</source>
        <translation>Zu jedem Anruf eine Benachrichtigung zeigen</translation>
    </message>
    <message>
        <source>The desktop has no tray to keep the monitor in.</source>
        <translation>Die Arbeitsumgebung hat keinen Infobereich, in dem der Monitor bleiben kann.</translation>
    </message>
    <message>
        <source>Start at login could not be changed.</source>
        <translation>„Bei der Anmeldung starten“ konnte nicht geändert werden.</translation>
        <source>SIP detected incoming call from &quot;%@&quot; (&quot;%@&quot;).</source>
        <translation>SIP meldet einen Anruf von „%@“ („%@“).</translation>
    </message>
    <message>
        <source>Connected to the SIP softphone at %@.</source>
        <translation>Mit dem SIP-Softphone unter %@ verbunden.</translation>
    </message>
    <message>
        <source>The SIP softphone at %@ went away; waiting for it.</source>
        <translation>Das SIP-Softphone unter %@ ist weg; es wird darauf gewartet.</translation>
    </message>
    <message>
        <source>Waiting for the SIP softphone at %@.</source>
        <translation>Warte auf das SIP-Softphone unter %@.</translation>
    </message>
    <message>
        <source>The SIP softphone address is not used: %@</source>
        <translation>Die Adresse des SIP-Softphones wird nicht verwendet: %@</translation>
    </message>
    <message>
        <source>&quot;%@&quot; is not an address of the form host:port.</source>
        <translation>„%@“ ist keine Adresse der Form Rechner:Port.</translation>
    </message>
    <message>
        <source>%@ is not on this computer: tick &quot;Allow a softphone on another computer&quot; to use it.</source>
        <translation>%@ liegt nicht auf diesem Rechner: Kreuzen Sie „Softphone auf einem anderen Rechner erlauben“ an, um sie zu verwenden.</translation>
    </message>
    <message>
        <source>Open %@ calls dropped without an end: %ld.</source>
        <translation>Offene %@-Anrufe ohne Ende verworfen: %ld.</translation>
    </message>
    <message>
        <source>Every call source is switched off; switch one on in the preferences.</source>
        <translation>Alle Anrufquellen sind ausgeschaltet; schalten Sie eine in den Einstellungen ein.</translation>
    </message>
    <message>
        <source>Call sources</source>
        <translation>Anrufquellen</translation>
    </message>
    <message>
        <source>Changes take effect when monitoring next starts.</source>
        <translation>Änderungen gelten ab dem nächsten Start der Überwachung.</translation>
    </message>
    <message>
        <source>Skype</source>
        <translation>Skype</translation>
    </message>
    <message>
        <source>SIP softphone (baresip)</source>
        <translation>SIP-Softphone (baresip)</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>Adresse:</translation>
    </message>
    <message>
        <source>Allow a softphone on another computer</source>
        <translation>Softphone auf einem anderen Rechner erlauben</translation>
    </message>
    <message>
        <source>baresip's ctrl_tcp has no password: anyone who can reach it sees your calls and can place calls.</source>
        <translation>ctrl_tcp von baresip hat kein Passwort: Wer es erreicht, sieht Ihre Anrufe und kann Anrufe tätigen.</translation>
    </message>
    <message>
        <source>Where baresip's ctrl_tcp listens: ctrl_tcp_listen in ~/.baresip/config.</source>
        <translation>Wo ctrl_tcp von baresip wartet: ctrl_tcp_listen in ~/.baresip/config.</translation>
    </message>
    <message>
        <source>Phone detected incoming call from &quot;%@&quot; (&quot;%@&quot;).</source>
        <translation>Telefon meldet einen Anruf von „%@“ („%@“).</translation>
    </message>
    <message>
        <source>Phone modem found: %@.</source>
        <translation>Telefonmodem gefunden: %@.</translation>
    </message>
    <message>
        <source>Phone modem gone: %@.</source>
        <translation>Telefonmodem weg: %@.</translation>
    </message>
    <message>
        <source>No system bus: phone modems are not followed; switch modem calls off in Preferences.</source>
        <translation>Kein Systembus: Telefonmodems werden nicht verfolgt; schalten Sie die Telefonmodems in den Einstellungen aus.</translation>
    </message>
    <message>
        <source>ModemManager is not running: install it for modem calls, or switch modem calls off in Preferences.</source>
        <translation>ModemManager läuft nicht: Installieren Sie es für Modem-Anrufe, oder schalten Sie die Telefonmodems in den Einstellungen aus.</translation>
    </message>
    <message>
        <source>ModemManager went away; waiting for it.</source>
        <translation>ModemManager ist weg; es wird darauf gewartet.</translation>
    </message>
    <message>
        <source>KDE Connect: %@ is reachable.</source>
        <translation>KDE Connect: %@ ist erreichbar.</translation>
    </message>
    <message>
        <source>KDE Connect: %@ is no longer reachable.</source>
        <translation>KDE Connect: %@ ist nicht mehr erreichbar.</translation>
    </message>
    <message>
        <source>No session bus: KDE Connect is not followed; switch Android phones off in Preferences.</source>
        <translation>Kein Sitzungsbus: KDE Connect wird nicht verfolgt; schalten Sie die Android-Telefone in den Einstellungen aus.</translation>
    </message>
    <message>
        <source>KDE Connect is not running: install it for calls of a paired Android phone, or switch Android phones off in Preferences.</source>
        <translation>KDE Connect läuft nicht: Installieren Sie es für Anrufe eines gekoppelten Android-Telefons, oder schalten Sie die Android-Telefone in den Einstellungen aus.</translation>
    </message>
    <message>
        <source>KDE Connect went away; waiting for it.</source>
        <translation>KDE Connect ist weg; es wird darauf gewartet.</translation>
    </message>
    <message>
        <source>Phone modems (ModemManager)</source>
        <translation>Telefonmodems (ModemManager)</translation>
    </message>
    <message>
        <source>Calls of a modem with voice that ModemManager runs.</source>
        <translation>Anrufe eines sprachfähigen Modems, das ModemManager betreibt.</translation>
    </message>
    <message>
        <source>Android phones (KDE Connect)</source>
        <translation>Android-Telefone (KDE Connect)</translation>
    </message>
    <message>
        <source>Calls of a phone paired with KDE Connect, with its telephony plugin on. KDE Connect tells of the ring only.</source>
        <translation>Anrufe eines mit KDE Connect gekoppelten Telefons mit eingeschaltetem Telefonie-Modul. KDE Connect meldet nur das Klingeln.</translation>
    </message>
    <message>
        <source>Corvane was not told of the call from &quot;%@&quot; (&quot;%@&quot;): osascript was not found on PATH.</source>
        <translation>Corvane wurde der Anruf von „%@“ („%@“) nicht gemeldet: osascript wurde in PATH nicht gefunden.</translation>
    </message>
    <message>
        <source>Corvane was not told of the call from &quot;%@&quot; (&quot;%@&quot;): osascript could not be started: %@.</source>
        <translation>Corvane wurde der Anruf von „%@“ („%@“) nicht gemeldet: osascript konnte nicht gestartet werden: %@.</translation>
    </message>
    <message>
        <source>Corvane was not told of the call from &quot;%@&quot; (&quot;%@&quot;): osascript exited with status %@: %@.</source>
        <translation>Corvane wurde der Anruf von „%@“ („%@“) nicht gemeldet: osascript endete mit Status %@: %@.</translation>
    </message>
    <message>
        <source>Corvane was not told of the call from &quot;%@&quot; (&quot;%@&quot;): osascript exited with status %@.</source>
        <translation>Corvane wurde der Anruf von „%@“ („%@“) nicht gemeldet: osascript endete mit Status %@.</translation>
    </message>
    <message>
        <source>Corvane was not told of the call from &quot;%@&quot; (&quot;%@&quot;): osascript was ended after 120 seconds.</source>
        <translation>Corvane wurde der Anruf von „%@“ („%@“) nicht gemeldet: osascript wurde nach 120 Sekunden beendet.</translation>
    </message>
    <message>
        <source>Corvane was not told of the call from &quot;%@&quot; (&quot;%@&quot;): osascript was killed by signal %@.</source>
        <translation>Corvane wurde der Anruf von „%@“ („%@“) nicht gemeldet: osascript wurde durch Signal %@ beendet.</translation>
    </message>
    <message>
        <source>Corvane was not told of the call from &quot;%@&quot; (&quot;%@&quot;): the monitor quit before osascript had run.</source>
        <translation>Corvane wurde der Anruf von „%@“ („%@“) nicht gemeldet: der Monitor wurde beendet, bevor osascript gelaufen war.</translation>
    </message>
    <message>
        <source>Corvane was not told that the call from &quot;%@&quot; (&quot;%@&quot;) ended: osascript was not found on PATH.</source>
        <translation>Corvane wurde das Ende des Anrufs von „%@“ („%@“) nicht gemeldet: osascript wurde in PATH nicht gefunden.</translation>
    </message>
    <message>
        <source>Corvane was not told that the call from &quot;%@&quot; (&quot;%@&quot;) ended: osascript could not be started: %@.</source>
        <translation>Corvane wurde das Ende des Anrufs von „%@“ („%@“) nicht gemeldet: osascript konnte nicht gestartet werden: %@.</translation>
    </message>
    <message>
        <source>Corvane was not told that the call from &quot;%@&quot; (&quot;%@&quot;) ended: osascript exited with status %@: %@.</source>
        <translation>Corvane wurde das Ende des Anrufs von „%@“ („%@“) nicht gemeldet: osascript endete mit Status %@: %@.</translation>
    </message>
    <message>
        <source>Corvane was not told that the call from &quot;%@&quot; (&quot;%@&quot;) ended: osascript exited with status %@.</source>
        <translation>Corvane wurde das Ende des Anrufs von „%@“ („%@“) nicht gemeldet: osascript endete mit Status %@.</translation>
    </message>
    <message>
        <source>Corvane was not told that the call from &quot;%@&quot; (&quot;%@&quot;) ended: osascript was ended after 120 seconds.</source>
        <translation>Corvane wurde das Ende des Anrufs von „%@“ („%@“) nicht gemeldet: osascript wurde nach 120 Sekunden beendet.</translation>
    </message>
    <message>
        <source>Corvane was not told that the call from &quot;%@&quot; (&quot;%@&quot;) ended: osascript was killed by signal %@.</source>
        <translation>Corvane wurde das Ende des Anrufs von „%@“ („%@“) nicht gemeldet: osascript wurde durch Signal %@ beendet.</translation>
    </message>
    <message>
        <source>Corvane was not told that the call from &quot;%@&quot; (&quot;%@&quot;) ended: the monitor quit before osascript had run.</source>
        <translation>Corvane wurde das Ende des Anrufs von „%@“ („%@“) nicht gemeldet: der Monitor wurde beendet, bevor osascript gelaufen war.</translation>
    </message>
    <message>
        <source>Waiting for Skype.</source>
        <translation>Warte auf Skype.</translation>
    </message>
    <message>
        <source>Skype went away; waiting for it.</source>
        <translation>Skype ist weg; es wird darauf gewartet.</translation>
    </message>
    <message>
        <source>Save Log</source>
        <translation>Protokoll sichern</translation>
    </message>
    <message>
        <source>Waiting for Skype's reply…</source>
        <translation>Warte auf die Antwort von Skype …</translation>
    </message>
    <message>
        <source>Reply: %@</source>
        <translation>Antwort: %@</translation>
    </message>
    <message>
        <source>No reply from Skype.</source>
        <translation>Keine Antwort von Skype.</translation>
    </message>
    <message>
        <source>Remove Log View Split</source>
        <translation>Protokollaufteilung aufheben</translation>
    </message>
    <message>
        <source>Start Monitoring</source>
        <translation>Überwachung starten</translation>
    </message>
    <message>
        <source>Stop Monitoring</source>
        <translation>Überwachung beenden</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Undo Clear Log</source>
        <translation>Rückgängig: Protokoll leeren</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>About Corvane Skype Monitor</source>
        <translation>Über Corvane Skype Monitor</translation>
    </message>
    <message>
        <source>Corvane Skype Monitor %@</source>
        <translation>Corvane Skype Monitor %@</translation>
    </message>
    <message>
        <source>Tells Corvane, the call-log application, about each incoming call from Skype, the SIP softphone baresip, phone modems and Android phones.</source>
        <translation>Meldet Corvane, der Anrufprotokoll-Anwendung, jeden eingehenden Anruf von Skype, dem SIP-Softphone baresip, Telefonmodems und Android-Telefonen.</translation>
    </message>
    <message>
        <source>Released under the MIT licence. Built with Qt %@.</source>
        <translation>Veröffentlicht unter der MIT-Lizenz. Erstellt mit Qt %@.</translation>
    </message>
    <message>
        <source>For example: %@ → %@</source>
        <translation>Zum Beispiel: %@ → %@</translation>
    </message>
    <message>
        <source>The strip prefix is taken off the start of each incoming number (case ignored), then the add prefix is put in front.</source>
        <translation>Die zu entfernende Vorwahl wird vom Anfang jeder eingehenden Nummer abgenommen (ohne Rücksicht auf Groß- und Kleinschreibung), dann wird die hinzuzufügende Vorwahl vorangestellt.</translation>
    </message>
    <message>
        <source>connected</source>
        <translation>verbunden</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>wartet</translation>
    </message>
    <message>
        <source>off</source>
        <translation>aus</translation>
    </message>
    <message>
        <source>not working</source>
        <translation>gestört</translation>
    </message>
    <message>
        <source>Not saved: the monitor keeps “%@” until this is corrected.</source>
        <translation>Nicht gespeichert: Der Monitor behält „%@“, bis dies berichtigt ist.</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Kontakte</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Read always</source>
        <translation>Immer gelesen</translation>
    </message>
    <message>
        <source>Added by you</source>
        <translation>Von Ihnen hinzugefügt</translation>
    </message>
    <message>
        <source>missing</source>
        <translation>fehlt</translation>
    </message>
    <message>
        <source>read already</source>
        <translation>schon gelesen</translation>
    </message>
    <message>
        <source>Files that are no vCards or could not be read: %@</source>
        <translation>Dateien, die keine vCards sind oder nicht gelesen werden konnten: %@</translation>
    </message>
    <message>
        <source>Add Folder…</source>
        <translation>Ordner hinzufügen …</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Choose a Folder of vCards</source>
        <translation>Einen Ordner mit vCards wählen</translation>
    </message>
    <message>
        <source>Numbers without a country code:</source>
        <translation>Nummern ohne Landesvorwahl:</translation>
    </message>
    <message>
        <source>From the time zone (%@)</source>
        <translation>Aus der Zeitzone (%@)</translation>
    </message>
    <message>
        <source>Prefer the contact's name to the service's</source>
        <translation>Den Namen des Kontakts dem des Dienstes vorziehen</translation>
    </message>
    <message>
        <source>Reading the contact folders…</source>
        <translation>Die Kontaktordner werden gelesen …</translation>
    </message>
    <message>
        <source>Contacts with a number: %@.</source>
        <translation>Kontakte mit einer Nummer: %@.</translation>
    </message>
    <message>
        <source>Numbers that contacts of different names share: %@; the first contact by file name names the caller.</source>
        <translation>Nummern, die Kontakte verschiedenen Namens teilen: %@; der erste Kontakt nach Dateiname nennt den Anrufer.</translation>
    </message>
    <message>
        <source>No contacts with a number were found. Add the folders vdirsyncer or khard keep them in.</source>
        <translation>Es wurden keine Kontakte mit einer Nummer gefunden. Fügen Sie die Ordner hinzu, in denen vdirsyncer oder khard sie ablegen.</translation>
    </message>
</context>
</TS>
