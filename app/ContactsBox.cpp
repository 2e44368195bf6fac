// SPDX-License-Identifier: MIT
#include "ContactsBox.h"

#include "ContactDirectory.h"
#include "ContactNumbers.h"
#include "ContactSettings.h"
#include "CountryCode.h"
#include "DefaultsValue.h"
#include "KVE_UserDefaultsController.h"
#include "UiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Lets the user choose the contact folders, the region for numbers without a country code, and
// whether contact names are preferred. The controls write to the defaults controller, and its
// valueChanged signal leads back through showValue(), which updates them with signals blocked so
// that nothing is written twice. The folder list is rebuilt as a whole by showFolders(), from the
// directory's index if there is one, otherwise from the stored folders. With a directory, a
// changed folder setting shows up when the directory signals a reading or a new index.
const QString titleKey = u"Contacts"_s;
const QString folderColumnKey = u"Folder"_s;
const QString readAlwaysKey = u"Read always"_s;
const QString addedKey = u"Added by you"_s;
const QString missingKey = u"missing"_s;
const QString duplicateKey = u"read already"_s;
const QString skippedKey = u"Files that are no vCards or could not be read: %@"_s;
const QString addFolderKey = u"Add Folder…"_s;
const QString removeKey = u"Remove"_s;
const QString chooseFolderKey = u"Choose a Folder of vCards"_s;
const QString regionLabelKey = u"Numbers without a country code:"_s;
const QString fromTimeZoneKey = u"From the time zone (%@)"_s;
const QString preferKey = u"Prefer the contact's name to the service's"_s;
const QString readingKey = u"Reading the contact folders…"_s;
const QString countKey = u"Contacts with a number: %@."_s;
const QString sharedKey = u"Numbers that contacts of different names share: %@; the first contact by file name "
                          u"names the caller."_s;
const QString noneKey = u"No contacts with a number were found. Add the folders vdirsyncer or khard keep them in."_s;

// The names are read up to their terminating null character, since no length is passed.
QString key(const char16_t *name)
{
    return QString::fromUtf16(name);
}

// How the index names a folder the user added.
QString cleanPath(const QString &folder)
{
    // Makes two spellings of one folder compare equal: "/home/user/../cards/" becomes
    // "/home/cards". Symbolic links are not resolved, so a link and its target count as two
    // folders.
    return QDir::cleanPath(QDir(folder).absolutePath());
}

// The slash is part of the test so that only whole folder names match. With the home "/home/user",
// "/home/user/cards" is shown as "~/cards", while "/home/user2/cards" stays as it is. This is for
// display only; the items keep the full path.
QString shownPath(const QString &path)
{
    const QString home = QDir::homePath();
    return path.startsWith(home + u'/') ? u'~' + path.mid(home.size()) : path;
}

} // namespace

// The directory may be null. The box then lists just the stored folders, without counts and with
// an empty note.
ContactsBox::ContactsBox(KVE_UserDefaultsController *defaults, ContactDirectory *contacts, QWidget *parent)
    : QGroupBox(parent)
    , m_defaults(defaults)
    , m_contacts(contacts)
{
    setObjectName(u"ContactsBox"_s);
    setTitle(UiText::ui_(titleKey));
    auto *layout = new QVBoxLayout(this);

    m_folders = new QTreeWidget(this);
    m_folders->setObjectName(u"contactFoldersList"_s);
    m_folders->setColumnCount(2);
    m_folders->setHeaderLabels({ UiText::ui_(folderColumnKey), UiText::ui_(titleKey) });
    m_folders->setRootIsDecorated(false);
    m_folders->header()->setStretchLastSection(false);
    m_folders->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_folders->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_folders->setMinimumHeight(fontMetrics().height() * 10);
    m_folders->setMinimumWidth(fontMetrics().averageCharWidth() * 44);
    layout->addWidget(m_folders);

    auto *buttons = new QHBoxLayout;
    m_add = new QPushButton(UiText::ui_(addFolderKey), this);
    m_add->setObjectName(u"addContactFolderButton"_s);
    m_remove = new QPushButton(UiText::ui_(removeKey), this);
    m_remove->setObjectName(u"removeContactFolderButton"_s);
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    layout->addLayout(buttons);

    auto *form = new QFormLayout;
    m_region = new QComboBox(this);
    m_region->setObjectName(u"contactRegionBox"_s);
    // The time zone entry has an empty string as its data. It must stay at index 0, where
    // showValue() falls back to.
    m_region->addItem(UiText::fill(UiText::ui_(fromTimeZoneKey), { CountryCode::current() }), QString());
    QList<std::pair<QString, QString>> regions;
    for (const QString &code : ContactNumbers::regions()) {
        const QString name = QLocale::territoryToString(QLocale::codeToTerritory(code));
        // Shows the name with its code, as in "Switzerland (CH)", or the bare code when there is
        // no name for it. The code is kept beside the text because it is what gets stored.
        regions.append({ name.isEmpty() || name == u"Unknown"_s ? code : name + u" ("_s + code + u')', code });
    }
    // Sorted by the text shown, in the order of the user's locale. The time zone entry was added
    // before and so stays on top.
    std::sort(regions.begin(), regions.end(),
        [](const auto &a, const auto &b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
    for (const auto &[text, code] : regions)
        m_region->addItem(text, code);
    auto *regionLabel = new QLabel(UiText::ui_(regionLabelKey), this);
    regionLabel->setObjectName(u"contactRegionLabel"_s);
    regionLabel->setBuddy(m_region);
    form->addRow(regionLabel, m_region);
    layout->addLayout(form);

    m_prefer = new QCheckBox(UiText::ui_(preferKey), this);
    m_prefer->setObjectName(u"preferContactNamesBox"_s);
    layout->addWidget(m_prefer);

    m_note = new QLabel(this);
    m_note->setObjectName(u"contactsNote"_s);
    m_note->setWordWrap(true);
    // Room for the note as it wraps: the window's height is worked out
    // before the label's width is known.
    m_note->setMinimumHeight(m_note->fontMetrics().lineSpacing() * 3);
    m_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_note);

    connect(m_add, &QPushButton::clicked, this, &ContactsBox::chooseFolder);
    connect(m_remove, &QPushButton::clicked, this, &ContactsBox::removeSelectedFolder);
    connect(m_folders, &QTreeWidget::itemSelectionChanged, this, &ContactsBox::updateRemove);
    // activated comes only from a choice by the user, not from setCurrentIndex(), so showing a
    // stored region does not store it again.
    connect(m_region, &QComboBox::activated, this,
        [this](int index) { m_defaults->setValue(key(ContactSettings::contactRegionKey), m_region->itemData(index)); });
    // toggled also fires when code changes the box, which is why showValue() blocks its signals.
    connect(m_prefer, &QCheckBox::toggled, this,
        [this](bool on) { m_defaults->setValue(key(ContactSettings::preferContactNamesKey), on); });
    connect(m_defaults, &KVE_UserDefaultsController::valueChanged, this, &ContactsBox::showValue);
    // Both signals rebuild the list: the start of a reading changes the note, and a new index
    // brings new folders and counts.
    if (m_contacts) {
        connect(m_contacts, &ContactDirectory::readingStarted, this, &ContactsBox::showFolders);
        connect(m_contacts, &ContactDirectory::indexChanged, this, &ContactsBox::showFolders);
    }
    // Brings the two controls to their stored values, as valueChanged reports only later changes.
    // The folders are shown by the separate call after this.
    for (const char16_t *name : { ContactSettings::contactRegionKey, ContactSettings::preferContactNamesKey })
        showValue(key(name));
    showFolders();
}

QStringList ContactsBox::userFolders() const
{
    return ContactSettings::userFolders(m_defaults->value(key(ContactSettings::contactFoldersKey)));
}

// The dialog is opened without blocking and deletes itself when closed. Cancelling sends no
// fileSelected, so addFolder() runs only for a chosen folder.
void ContactsBox::chooseFolder()
{
    auto *dialog = new QFileDialog(this, UiText::ui_(chooseFolderKey), QDir::homePath());
    dialog->setObjectName(u"contactFolderDialog"_s);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &ContactsBox::addFolder);
    dialog->open();
}

void ContactsBox::addFolder(const QString &folder)
{
    const QString added = cleanPath(folder);
    const QStringList folders = userFolders();
    // Both sides are cleaned before comparing, so a folder already stored under another spelling
    // is not added twice.
    if (std::any_of(folders.begin(), folders.end(), [&](const QString &f) { return cleanPath(f) == added; }))
        return;
    // Appends to the raw stored list instead of the one from userFolders(), so the entries already
    // there are written back as they were.
    QVariantList values = m_defaults->value(key(ContactSettings::contactFoldersKey)).toList();
    values.append(added);
    m_defaults->setValue(key(ContactSettings::contactFoldersKey), values);
}

void ContactsBox::removeSelectedFolder()
{
    const QList<QTreeWidgetItem *> selected = m_folders->selectedItems();
    // The second role holds whether the user added the folder. Folders that are always read have
    // false there and cannot be removed.
    if (selected.isEmpty() || !selected.first()->data(0, Qt::UserRole + 1).toBool())
        return;
    const QString removed = selected.first()->data(0, Qt::UserRole).toString();
    QVariantList values;
    for (const QString &folder : userFolders()) {
        // Drops every stored spelling of the removed folder, not just the first. The item's path
        // is compared with the cleaned form because that is how the list names folders.
        if (cleanPath(folder) != removed)
            values.append(folder);
    }
    m_defaults->setValue(key(ContactSettings::contactFoldersKey), values);
}

void ContactsBox::showValue(const QString &name)
{
    const QVariant value = m_defaults->value(name);
    if (name == key(ContactSettings::contactRegionKey)) {
        // findData() gives -1 for a region that is not in the box; max() turns that into 0, the
        // time zone entry.
        const int index = m_region->findData(ContactSettings::region(value));
        const QSignalBlocker blocker(m_region);
        m_region->setCurrentIndex(std::max(index, 0));
    } else if (name == key(ContactSettings::preferContactNamesKey)) {
        const QSignalBlocker blocker(m_prefer);
        // Without the blocker above, this would fire toggled and write the value straight back to
        // the defaults.
        m_prefer->setChecked(DefaultsValue::boolValue(value));
    } else if (name == key(ContactSettings::contactFoldersKey) && !m_contacts) {
        // Reached only without a directory. With one, its signals bring the list up to date, and
        // rebuilding here would still show the old index.
        showFolders();
    }
}

void ContactsBox::showFolders()
{
    // Holding the shared pointer keeps this index alive until the method ends, even if the
    // directory moves on to another.
    const std::shared_ptr<const ContactIndex> index = m_contacts ? m_contacts->index() : nullptr;
    QList<ContactIndex::Folder> folders;
    if (index) {
        folders = index->folders();
    } else {
        for (const QString &folder : userFolders())
            folders.append({ cleanPath(folder), true, QFileInfo(folder).isDir() });
    }

    // The path is copied before clear(), which deletes the items. It is used further down to
    // select the same folder again, so a reading in the background does not lose the user's
    // selection.
    const QString selected = m_folders->selectedItems().isEmpty()
        ? QString()
        : m_folders->selectedItems().first()->data(0, Qt::UserRole).toString();
    m_folders->clear();
    // Slot 0 is for folders that are always read, slot 1 for those the user added. A heading is
    // made with its first folder, so an empty group does not appear.
    QTreeWidgetItem *groups[2] = {};
    for (const ContactIndex::Folder &folder : std::as_const(folders)) {
        // A reference to the array's pointer, so that the heading created below is stored there
        // and found again for the next folder.
        QTreeWidgetItem *&group = groups[folder.userAdded ? 1 : 0];
        if (!group) {
            group = new QTreeWidgetItem(m_folders, { UiText::ui_(folder.userAdded ? addedKey : readAlwaysKey) });
            group->setFlags(Qt::ItemIsEnabled);
            QFont font = group->font(0);
            font.setBold(true);
            group->setFont(0, font);
        }
        // The tests go by rank: a missing folder is called missing even if it is also a duplicate.
        // Without an index the count is left blank, since nothing was counted and a 0 would
        // mislead.
        QString count = QString::number(folder.contacts);
        if (!folder.exists)
            count = UiText::ui_(missingKey);
        else if (folder.duplicate)
            count = UiText::ui_(duplicateKey);
        else if (!index)
            count = QString();
        auto *item = new QTreeWidgetItem(group, { shownPath(folder.path), count });
        item->setData(0, Qt::UserRole, folder.path);
        item->setData(0, Qt::UserRole + 1, folder.userAdded);
        item->setToolTip(0, folder.path);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        if (folder.skippedFiles > 0)
            item->setToolTip(1, UiText::fill(UiText::ui_(skippedKey), { QString::number(folder.skippedFiles) }));
        // Only folders the user added can be selected, which limits Remove to them.
        item->setFlags(folder.userAdded ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled);
        if (!selected.isEmpty() && folder.path == selected)
            item->setSelected(true);
    }
    // Has to come after the items are added, since new headings start out collapsed.
    m_folders->expandAll();
    updateRemove();

    // A running reading is named first, even though the list above may still show counts from the
    // index before it.
    if (m_contacts && m_contacts->isReading()) {
        m_note->setText(UiText::ui_(readingKey));
    } else if (index && index->contactCount() == 0) {
        m_note->setText(UiText::ui_(noneKey));
    } else if (index) {
        // The sentence on shared numbers is added only when there are some. With 120 contacts and
        // 3 shared numbers the note has both sentences; with 0 shared it has just the first.
        QString note = UiText::fill(UiText::ui_(countKey), { QString::number(index->contactCount()) });
        if (index->sharedNumbers() > 0)
            note += u' ' + UiText::fill(UiText::ui_(sharedKey), { QString::number(index->sharedNumbers()) });
        m_note->setText(note);
    } else {
        m_note->clear();
    }
}

// first() is reached only when something is selected, as it must not be called on an empty list.
void ContactsBox::updateRemove()
{
    const QList<QTreeWidgetItem *> selected = m_folders->selectedItems();
    m_remove->setEnabled(!selected.isEmpty() && selected.first()->data(0, Qt::UserRole + 1).toBool());
}
