// SPDX-License-Identifier: MIT
// Atomic saves on a full disk, through every writer that uses SaveFile: the
// settings store, the two log formats and the log view. Each case runs in a
// child process (this executable again) whose disk is full: its file size
// limit is lowered with SIGXFSZ ignored, so that a write past it fails with
// EFBIG as on a full disk, or, for root, it writes on a small tmpfs filled
// to the last page.
#include "KVE_LoggingScrollView.h"
#include "KVE_UserDefaults.h"
#include "LogFile.h"
#include "PropertyList.h"
#include "RtfWriter.h"
#include "TestSupport.h"
#include "UserLibrary.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString childArgument = u"--full-disk-child"_s;

// Far below what any of the writes needs, above zero so that the first write
// goes through in part.
constexpr qint64 sizeLimit = 64;

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool put(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QString domainFile()
{
    return UserLibrary::domainFilePath(QString::fromUtf16(UserLibrary::appDomain));
}

// A log of a few calls, small enough to stay in the save file's write buffer
// until the commit: the write itself succeeds, only the flush finds the disk full.
QString logText()
{
    QString text;
    for (int i = 0; i < 20; ++i)
        text += u"2026-03-04 05:06:%1.089 Incoming call from +1 555 0100 (Ren\u00e9e L\u00e9a)\n"_s.arg(
            i, 2, 10, QChar(u'0'));
    return text;
}

// The writers, as the child runs them.

void fillTheDisk(qint64 limit)
{
    if (limit < 0)
        return; // the tmpfs is full already
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit r {};
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = rlim_t(limit);
    setrlimit(RLIMIT_FSIZE, &r);
}

void makeRoom(const QString &filler)
{
    rlimit r {};
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_FSIZE, &r);
    if (!filler.isEmpty())
        QFile::remove(filler);
}

void report(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

int settingsChild(qint64 limit, const QString &filler)
{
    (void)KVE_UserDefaults::readDefault(u"old"_s); // loaded while there is room
    fillTheDisk(limit);
    const QString value = u"a value longer than the disk has room for "_s.repeated(10);
    KVE_UserDefaults::writeDefault(value, u"new"_s);
    report(u"after the failure: "_s + QString::fromLatin1(contents(domainFile()).toBase64()));
    report(u"pending: "_s + (KVE_UserDefaults::readDefault(u"new"_s) == value ? u"yes"_s : u"no"_s));
    makeRoom(filler);
    KVE_UserDefaults::writeBoolDefault(true, u"later"_s);
    return 0;
}

int logChild(const QString &format, qint64 limit, const QString &target)
{
    QByteArray data;
    if (format == u"txt")
        data = LogFile::plainTextData(logText());
    else if (format == u"txt past the write buffer")
        data = LogFile::plainTextData(logText().repeated(1000));
    else
        data = RtfWriter::rtfFromText(logText(), { { 60, QFont(u"Monospace"_s, 11), QColor(240, 160, 160) } });
    fillTheDisk(limit);
    QString error;
    const bool saved = LogFile::write(target, data, &error);
    report(saved ? u"saved"_s : u"failed: "_s + error);
    return 0;
}

int viewChild(qint64 limit, const QString &target)
{
    KVE_LoggingScrollView view;
    view.show();
    view.logEntry(logText(), false);
    if (!QTest::qWaitFor([&] { return !view.textView()->textStorage()->string().isEmpty(); }, 30000))
        return 2;
    view.save();
    QFileDialog *panel = view.savePanel();
    auto *nameField = panel ? panel->findChild<QLineEdit *>(u"fileNameEdit"_s) : nullptr;
    if (!nameField)
        return 3;
    nameField->setText(target);
    fillTheDisk(limit);
    static_cast<QDialog *>(panel)->accept();
    // A save that is taken for a success shows nothing, and the wait runs out.
    if (!QTest::qWaitFor([&] { return view.saveFailureAlert() && view.saveFailureAlert()->isVisible(); }, 30000)) {
        report(u"no alert"_s);
        return 0;
    }
    report(u"alert: "_s + view.saveFailureAlert()->text());
    report(u"reason: "_s + view.saveFailureAlert()->informativeText());
    return 0;
}

// --full-disk-child WRITER LIMIT FILLER TARGET; LIMIT -1 is none.
int fullDiskChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString writer = QString::fromLocal8Bit(argv[2]);
    const qint64 limit = QByteArray(argv[3]).toLongLong();
    const QString filler = QString::fromLocal8Bit(argv[4]);
    const QString target = QString::fromLocal8Bit(argv[5]);
    if (writer == u"settings")
        return settingsChild(limit, filler);
    if (writer == u"view")
        return viewChild(limit, target);
    return logChild(writer, limit, target);
}

struct ChildRun
{
    bool finished = false;
    int exitCode = -1;
    QStringList lines;
    QByteArray errors;
};

ChildRun runChild(const QString &writer, qint64 limit, const QString &filler, const QString &target)
{
    QProcess child;
    child.start(
        QCoreApplication::applicationFilePath(), { childArgument, writer, QString::number(limit), filler, target });
    ChildRun run;
    run.finished = child.waitForFinished(120000) && child.exitStatus() == QProcess::NormalExit;
    run.exitCode = child.exitCode();
    run.lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.errors = child.readAllStandardError();
    return run;
}

// A 64 KiB tmpfs on a temporary folder, unmounted when done. Only root may mount one.
class SmallTmpfs
{
public:
    SmallTmpfs()
    {
        if (geteuid() != 0) {
            m_failure = u"mounting a tmpfs needs root"_s;
            return;
        }
        const QByteArray path = QFile::encodeName(m_dir.path());
        if (::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k,mode=0700") != 0) {
            m_failure = u"cannot mount a tmpfs: %1"_s.arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~SmallTmpfs()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs &) = delete;
    SmallTmpfs &operator=(const SmallTmpfs &) = delete;

    QString failure() const { return m_failure; }
    QString path() const { return m_dir.path(); }

    // Takes every page that is left; the file's path, or nothing when the
    // disk would not fill.
    QString fill()
    {
        const QString filler = path() + u"/filler"_s;
        const int fd = ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return {};
        const QByteArray block(4096, 'f');
        ssize_t written = 0;
        while ((written = ::write(fd, block.constData(), size_t(block.size()))) > 0) { }
        const bool full = written < 0 && errno == ENOSPC;
        ::close(fd);
        return full ? filler : QString();
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_failure;
};

} // namespace

class tst_SaveFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void settingsOnAFullDisk_data();
    void settingsOnAFullDisk();
    void logOnAFullDisk_data();
    void logOnAFullDisk();
    void logViewShowsTheFailure();

private:
    void addFullDiskRows();
    std::unique_ptr<TestSupport::TemporaryHome> m_home;
};

void tst_SaveFile::init()
{
    m_home = std::make_unique<TestSupport::TemporaryHome>();
    QVERIFY(m_home->isValid());
}

void tst_SaveFile::cleanup()
{
    m_home.reset();
}

void tst_SaveFile::addFullDiskRows()
{
    QTest::addColumn<bool>("onTmpfs");
    QTest::addColumn<QString>("reason");
    QTest::newRow("file size limit") << false << QString::fromLocal8Bit(std::strerror(EFBIG));
    QTest::newRow("full tmpfs (root)") << true << QString::fromLocal8Bit(std::strerror(ENOSPC));
}

void tst_SaveFile::settingsOnAFullDisk_data()
{
    addFullDiskRows();
}

void tst_SaveFile::settingsOnAFullDisk()
{
    QFETCH(bool, onTmpfs);
    QFETCH(QString, reason);
    std::unique_ptr<SmallTmpfs> tmpfs;
    std::unique_ptr<TestSupport::EnvGuard> config;
    if (onTmpfs) {
        tmpfs = std::make_unique<SmallTmpfs>();
        if (!tmpfs->failure().isEmpty())
            QSKIP(qPrintable(tmpfs->failure()));
        config = std::make_unique<TestSupport::EnvGuard>("XDG_CONFIG_HOME", QFile::encodeName(tmpfs->path()));
    }
    const QVariantMap old {
        { u"old"_s, u"kept"_s },
        { u"shouldLog"_s, true },
        { u"addPrefix"_s, u"+1"_s },
        { u"NSWindow Frame Main"_s, u"100 100 640 480"_s },
    };
    const QByteArray before = PropertyList::writeXml(old);
    QVERIFY(put(domainFile(), before));
    const QString filler = onTmpfs ? tmpfs->fill() : QString();
    QVERIFY(!onTmpfs || !filler.isEmpty());

    const ChildRun run = runChild(u"settings"_s, onTmpfs ? -1 : sizeLimit, filler, QString());
    QVERIFY2(run.finished && run.exitCode == 0, run.errors.constData());
    // The old file stayed, the value stayed pending, and one line said why.
    QCOMPARE(run.lines.value(0), u"after the failure: "_s + QString::fromLatin1(before.toBase64()));
    QCOMPARE(run.lines.value(1), u"pending: yes"_s);
    QCOMPARE(run.errors.count("Settings could not be written"), 1);
    const QByteArray line = QFile::encodeName(domainFile()) + ": " + reason.toLocal8Bit();
    QVERIFY2(run.errors.contains(line), run.errors.constData());

    // The next save, with room again, wrote it.
    QVariantMap expected = old;
    expected.insert(u"new"_s, u"a value longer than the disk has room for "_s.repeated(10));
    expected.insert(u"later"_s, true);
    QCOMPARE(PropertyList::readFile(domainFile()).value, QVariant(expected));
    QCOMPARE(QDir(UserLibrary::preferencesPath()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QFileInfo(domainFile()).fileName() });
}

void tst_SaveFile::logOnAFullDisk_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("onTmpfs");
    QTest::addColumn<QString>("reason");
    for (const QString &format : { u"txt"_s, u"rtf"_s, u"txt past the write buffer"_s }) {
        QTest::addRow("%s, file size limit", qPrintable(format))
            << format << false << QString::fromLocal8Bit(std::strerror(EFBIG));
        QTest::addRow("%s, full tmpfs (root)", qPrintable(format))
            << format << true << QString::fromLocal8Bit(std::strerror(ENOSPC));
    }
}

void tst_SaveFile::logOnAFullDisk()
{
    QFETCH(QString, format);
    QFETCH(bool, onTmpfs);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    std::unique_ptr<SmallTmpfs> tmpfs;
    QString folder = dir.path();
    if (onTmpfs) {
        tmpfs = std::make_unique<SmallTmpfs>();
        if (!tmpfs->failure().isEmpty())
            QSKIP(qPrintable(tmpfs->failure()));
        folder = tmpfs->path() + u"/logs"_s;
    }
    // The log saved earlier, over which the new save goes.
    const QString target = folder + u"/activity."_s + format.left(3);
    const QByteArray before = "2026-03-03 10:00:00.000 An earlier log\n";
    QVERIFY(put(target, before));
    const QString filler = onTmpfs ? tmpfs->fill() : QString();
    QVERIFY(!onTmpfs || !filler.isEmpty());

    const ChildRun run = runChild(format, onTmpfs ? -1 : sizeLimit, filler, target);
    QVERIFY2(run.finished && run.exitCode == 0, run.errors.constData());
    // Reported as failed, with the reason the view's alert shows; the old file as it was.
    QCOMPARE(run.lines, QStringList { u"failed: "_s + reason });
    QCOMPARE(contents(target), before);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { QFileInfo(target).fileName() });
}

void tst_SaveFile::logViewShowsTheFailure()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"activity.txt"_s);
    const ChildRun run = runChild(u"view"_s, sizeLimit, QString(), target);
    QVERIFY2(run.finished && run.exitCode == 0, run.errors.constData());
    QCOMPARE(run.lines,
        (QStringList { u"alert: The log could not be saved as \"activity.txt\"."_s,
            u"reason: "_s + QString::fromLocal8Bit(std::strerror(EFBIG)) }));
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

int main(int argc, char **argv)
{
    if (argc == 6 && QString::fromLocal8Bit(argv[1]) == childArgument)
        return fullDiskChild(argc, argv);
    QCoreApplication app(argc, argv);
    tst_SaveFile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SaveFile.moc"
