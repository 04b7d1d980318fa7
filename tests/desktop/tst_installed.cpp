// The build installed into a temporary folder as a package installs it: exactly the
// program, its launcher, the desktop entry, the metainfo, the icons, the man pages and the
// README with docs/; the entry and the metainfo as the desktop's tools check them; the
// About box's link opening the installed README; and the launcher keeping the user's
// files in the data folder, wherever the desktop started it.

#include "programprocess.h"

#include "dialogs/aboutaddresses.h"
#include "dialogs/aboutbox.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using orvane::test::ProgramProcess;

namespace {

const QString APP_ID = QStringLiteral(ORVANE_APP_ID);

QList<int> installedIconSizes() {
    QList<int> sizes;
    for (const QString& size : QStringLiteral(ORVANE_ICON_SIZES).split(QLatin1Char(',')))
        sizes << size.toInt();
    return sizes;
}

// The value of `key` in the desktop entry's main group.
QString entryValue(const QByteArray& entry, const char* key) {
    const QByteArray prefix = QByteArray(key) + '=';
    for (const QByteArray& line : entry.split('\n'))
        if (line.startsWith(prefix))
            return QString::fromUtf8(line.mid(prefix.size()));
    return {};
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a checking tool; empty when it passed, else what it said.
QString check(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, arguments);
    if (!process.waitForFinished(60000))
        return tool + QLatin1String(" did not finish");
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    return QString::fromLocal8Bit(process.readAll());
}

} // namespace

class InstalledTest : public QObject {
    Q_OBJECT

    QTemporaryDir destination_;
    QString prefix_; // the installed /usr

    QString installed(const QString& path) const { return prefix_ + QLatin1Char('/') + path; }

private slots:
    void initTestCase() {
        QVERIFY(destination_.isValid());
        QProcess install;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), destination_.path());
        install.setProcessEnvironment(environment);
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(CMAKE_COMMAND_PATH),
                      {QStringLiteral("--install"), QStringLiteral(ORVANE_BUILD_DIR),
                       QStringLiteral("--prefix"), QStringLiteral("/usr")});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());
        prefix_ = destination_.filePath(QStringLiteral("usr"));
    }

    // Only what a desktop needs goes: no tool, test or benchmark of the build.
    void installedTree() {
        QStringList expected = {
            QStringLiteral("usr/bin/orvane"),
            QStringLiteral("usr/bin/orvane-launcher"),
            QStringLiteral("usr/share/applications/%1.desktop").arg(APP_ID),
            QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(APP_ID),
            QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg").arg(APP_ID),
            QStringLiteral("usr/share/man/man1/orvane.1.gz"),
            QStringLiteral("usr/share/man/man1/orvane-launcher.1.gz"),
        };
        for (int size : installedIconSizes())
            expected << QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png")
                            .arg(size)
                            .arg(APP_ID);
        expected << QStringLiteral("usr/share/doc/orvane/README.md");
        const QDir docs(QStringLiteral(ORVANE_SOURCE_DIR "/docs"));
        QDirIterator docFiles(docs.path(), QDir::Files, QDirIterator::Subdirectories);
        while (docFiles.hasNext())
            expected << QStringLiteral("usr/share/doc/orvane/docs/") +
                            docs.relativeFilePath(docFiles.next());
        QStringList found;
        const QDir root(destination_.path());
        QDirIterator files(destination_.path(), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            found << root.relativeFilePath(files.next());
        expected.sort();
        found.sort();
        QCOMPARE(found, expected);

        for (const char* program : {"bin/orvane", "bin/orvane-launcher"})
            QVERIFY2(QFileInfo(installed(QLatin1String(program))).isExecutable(), program);
    }

    // Each PNG is the icon drawn at its size.
    void iconImages_data() {
        QTest::addColumn<int>("size");
        for (int size : installedIconSizes())
            QTest::addRow("%dx%d", size, size) << size;
    }
    void iconImages() {
        QFETCH(int, size);
        const QImage icon(installed(
            QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(APP_ID)));
        QCOMPARE(icon.size(), QSize(size, size));
        QCOMPARE(icon.pixelColor(size / 2, size / 5).alpha(), 255);
        QCOMPARE(icon.pixelColor(size / 2, size / 2 + size / 8).alpha(), 255);
    }

    // The desktop entry starts the installed launcher, shows the installed icon, and the
    // metainfo names the entry; the desktop's own tools accept both.
    void desktopEntryAndMetainfo() {
        const QString entryPath =
            installed(QStringLiteral("share/applications/%1.desktop").arg(APP_ID));
        const QString metainfoPath =
            installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(APP_ID));
        const QByteArray entry = readFile(entryPath);
        for (const char* key : {"Exec", "TryExec"}) {
            const QString program = entryValue(entry, key).section(QLatin1Char(' '), 0, 0);
            QVERIFY2(!program.isEmpty() &&
                         QFileInfo(installed(QLatin1String("bin/") + program)).isExecutable(),
                     key);
        }
        QCOMPARE(entryValue(entry, "Icon"), APP_ID);
        QVERIFY(readFile(metainfoPath)
                    .contains(QStringLiteral("<launchable type=\"desktop-id\">%1.desktop<")
                                  .arg(APP_ID)
                                  .toUtf8()));

        const QString desktopValidate =
            QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        const QString appstreamcli = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
        if (desktopValidate.isEmpty() || appstreamcli.isEmpty())
            QSKIP("desktop-file-validate or appstreamcli is missing (Debian: desktop-file-utils, "
                  "appstream; ./test.sh installs them)");
        const QString entryProblems = check(desktopValidate, {entryPath});
        QVERIFY2(entryProblems.isEmpty(), qPrintable(entryProblems));
        // --no-net: the screenshot's address is not fetched.
        const QString metainfoProblems = check(
            appstreamcli, {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfoPath});
        QVERIFY2(metainfoProblems.isEmpty(), qPrintable(metainfoProblems));
    }

    // The About box's web link, left at its default, opens the README installed with the
    // program, and every picture and page the README links is beside it.
    void aboutLinksTheInstalledReadme() {
        if (*orvane::ABOUT_WEB_ADDRESS != '\0')
            QSKIP("the build was configured with a web address of its own");
        const QUrl link(orvane::aboutWebAddress(installed(QStringLiteral("bin"))));
        QVERIFY2(link.isLocalFile(), qPrintable(link.toString()));
        const QString readme = link.toLocalFile();
        const QByteArray text = readFile(readme);
        QVERIFY2(!text.isEmpty(), qPrintable(readme));
        QCOMPARE(text, readFile(QStringLiteral(ORVANE_SOURCE_DIR "/README.md")));
        const QRegularExpression relativeLink(QStringLiteral(R"(\]\(([^):#]+)\))"));
        int links = 0;
        for (const QRegularExpressionMatch& match :
             relativeLink.globalMatch(QString::fromUtf8(text))) {
            ++links;
            QVERIFY2(QFileInfo(QFileInfo(readme).dir(), match.captured(1)).isFile(),
                     qPrintable(match.captured(1)));
        }
        QVERIFY(links > 0);
    }

    // Started from wherever the desktop happens to be, the launcher runs the program in
    // the data folder, which it makes, and the program writes both files there.
    void launcherUsesDataFolder_data() {
        QTest::addColumn<QString>("dataHome"); // XDG_DATA_HOME; unset when null
        QTest::addColumn<QString>("folder");   // where the files go, under the temporary HOME
        QTest::newRow("default") << QString() << "home/.local/share/orvane";
        QTest::newRow("XDG_DATA_HOME") << "data"
                                       << "data/orvane";
        QTest::newRow("a relative XDG_DATA_HOME counts for nothing") << "relative"
                                                                     << "home/.local/share/orvane";
    }
    void launcherUsesDataFolder() {
        QFETCH(QString, dataHome);
        QFETCH(QString, folder);
        const QStringList isolation = orvane::test::isolatingCommand();
        if (isolation.isEmpty())
            QSKIP("local discovery would broadcast, and no private network namespace is "
                  "available (unshare -n)");

        QTemporaryDir scratch;
        QVERIFY(QDir(scratch.path()).mkpath(QStringLiteral("home")));
        QVERIFY(QDir(scratch.path()).mkpath(QStringLiteral("desktop")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), scratch.filePath(QStringLiteral("home")));
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        if (dataHome == QLatin1String("relative"))
            environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        else if (!dataHome.isNull())
            environment.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath(dataHome));

        ProgramProcess launched;
        launched.start(isolation + QStringList{installed(QStringLiteral("bin/orvane-launcher"))},
                       scratch.filePath(QStringLiteral("desktop")), environment);
        launched.waitUntilReady();
        if (QTest::currentTestFailed())
            return;
        launched.endBySignal();
        if (QTest::currentTestFailed())
            return;

        const QDir data(scratch.filePath(folder));
        for (const char* file : {"serverlist.txt", "options.ini"})
            QVERIFY2(data.exists(QLatin1String(file)), file);
        QVERIFY(QDir(scratch.filePath(QStringLiteral("desktop")))
                    .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
};

QTEST_GUILESS_MAIN(InstalledTest)
#include "tst_installed.moc"
