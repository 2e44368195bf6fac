// SPDX-License-Identifier: MIT
#pragma once

#include <QGroupBox>
#include <QPointer>

class ContactDirectory;
class KVE_UserDefaultsController;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

// The preferences' "Contacts" group: the folders read ("contactFoldersList":
// each with how many contacts it gave, the user's own marked, a missing one
// too) with Add Folder… and Remove for the user's own (setting
// contactFolders), the region of numbers without a country code
// ("contactRegionBox", setting contactRegion, the time zone's first), the
// preferContactNames box, and a note ("contactsNote") on the contacts read
// and the numbers that contacts of different names share. Bound like the
// window's other controls; the list follows the directory as it reads.
class ContactsBox : public QGroupBox
{
    Q_OBJECT
public:
    // contacts may be null: the folders then show without their counts.
    ContactsBox(KVE_UserDefaultsController *defaults, ContactDirectory *contacts, QWidget *parent = nullptr);

    // Adds folder to the user's own (what Add Folder… does once a folder is
    // chosen); one already there is not added again.
    void addFolder(const QString &folder);
    // Takes the selected folder off the user's own.
    void removeSelectedFolder();

private:
    void chooseFolder();
    void showValue(const QString &key);
    void showFolders();
    void updateRemove();
    QStringList userFolders() const;

    KVE_UserDefaultsController *m_defaults;
    QPointer<ContactDirectory> m_contacts;
    QTreeWidget *m_folders = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
    QComboBox *m_region = nullptr;
    QCheckBox *m_prefer = nullptr;
    QLabel *m_note = nullptr;
};
