// The search for the game over real folders, the fixed drives of a mount table, Steam's
// folders and library lists in a home folder, and a found path as a command line.

#include "connect/commandline.h"
#include "dialogs/gamesearch.h"
#include "dialogs/mountlist.h"
#include "dialogs/steamfolders.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <set>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace orvane;
using namespace orvane::test;

Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// A local socket bound at `path`, as a program listening there leaves it.
struct BoundLocalSocket {
    explicit BoundLocalSocket(const QString& path) : descriptor(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (descriptor < 0 || std::size_t(name.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        bound =
            ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundLocalSocket() {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    int descriptor;
    bool bound = false;
};

// What one search did.
struct Walk {
    std::vector<std::string> asked;
    std::set<std::string> listed;
    bool confirmed = false;
};

Walk walk(const SearchPlan& plan, std::function<bool(const std::string&)> answer) {
    Walk result;
    std::atomic<bool> running{true};
    SearchHooks hooks;
    hooks.progress = [](const std::string&) {};
    hooks.found = [&](const std::string& path) {
        result.asked.push_back(path);
        return answer(path);
    };
    hooks.folderListed = [&](const std::string& folder) { result.listed.insert(folder); };
    result.confirmed = searchForGame(plan, running, hooks);
    return result;
}

} // namespace

class TestGameSearch : public QObject {
    Q_OBJECT
private slots:
    void searchesTheTree();
    void stopsAtTheConfirmedFind();
    void fixedDrives_data();
    void fixedDrives();
    void steamFoldersFirst_data();
    void steamFoldersFirst();
    void steamLibraryList_data();
    void steamLibraryList();
    void foundPathIsOneWord_data();
    void foundPathIsOneWord();
};

// One tree for the walk's rules: the names in any case, hidden folders, a link back to
// the top, a link with the game's name to a folder, a FIFO, a socket and a link to a FIFO
// with the game's names, a mount point of another file system and a folder too deep for
// the field.
void TestGameSearch::searchesTheTree() {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    makeTestFile(dir.filePath("a/HL.EXE"));
    makeTestFile(dir.filePath("a/hl.exe.bak"));
    makeTestFile(dir.filePath("b/c/Cstrike.exe"));
    makeTestFile(dir.filePath("b/hl.sh"));
    makeTestFile(dir.filePath(".hidden/hl.exe"));
    makeTestFile(dir.filePath(".hidden/below/cstrike.exe"));
    makeTestFile(dir.filePath("other-disk/hl.exe"));
    QVERIFY(QFile::link(dir.path(), dir.filePath("loop")));
    QVERIFY(QDir().mkpath(dir.filePath("e")));
    QVERIFY(QFile::link(dir.filePath("a"), dir.filePath("e/hl.exe")));
    QVERIFY(QDir().mkpath(dir.filePath("f")));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("f/hl.sh")).constData(), 0600), 0);
    QVERIFY(QFile::link(dir.filePath("f/hl.sh"), dir.filePath("f/cstrike.exe")));
    const BoundLocalSocket socket(dir.filePath("f/HL.exe"));
    QVERIFY(socket.bound);
    QString deep = dir.filePath("deep");
    while (deep.toUtf8().size() <= int(GAME_PATH_MAX))
        deep += QStringLiteral("/") + QString(40, QLatin1Char('d'));
    makeTestFile(deep + QStringLiteral("/hl.exe"));

    const Walk result =
        walk({{root}, {root + "/other-disk"}}, [](const std::string&) { return false; });

    QVERIFY(!result.confirmed);
    // Every find is asked about, one after another, after each "No".
    const std::set<std::string> asked(result.asked.begin(), result.asked.end());
    QCOMPARE(asked, (std::set<std::string>{root + "/a/HL.EXE", root + "/b/c/Cstrike.exe",
                                           root + "/b/hl.sh"}));
    QCOMPARE(result.asked.size(), asked.size());
    for (const std::string& folder : result.listed) {
        QVERIFY2(folder.find("/.hidden") == std::string::npos, folder.c_str());
        QVERIFY2(folder.find("/loop") == std::string::npos, folder.c_str());
        QVERIFY2(folder.size() <= GAME_PATH_MAX, folder.c_str());
    }
    QVERIFY(result.listed.contains(root + "/b/c"));
    QVERIFY(!result.listed.contains(root + "/other-disk"));
}

void TestGameSearch::stopsAtTheConfirmedFind() {
    QTemporaryDir dir;
    makeTestFile(dir.filePath("x/hl.exe"));
    makeTestFile(dir.filePath("y/hl.exe"));
    makeTestFile(dir.filePath("z/hl.exe"));
    const Walk result = walk({{dir.path().toStdString()}, {}},
                             [calls = 0](const std::string&) mutable { return ++calls == 2; });
    QVERIFY(result.confirmed);
    QCOMPARE(result.asked.size(), std::size_t(2));
}

namespace {

// Removable: the stick.
const char* MOUNTS = "proc /proc proc rw,nosuid 0 0\n"
                     "sysfs /sys sysfs rw 0 0\n"
                     "tmpfs /run tmpfs rw,mode=755 0 0\n"
                     "/dev/sda2 / btrfs rw,relatime,subvol=/@ 0 0\n"
                     "/dev/sda2 /home btrfs rw,relatime,subvol=/@home 0 0\n"
                     "/dev/sda1 /boot/efi vfat rw 0 0\n"
                     "/dev/sdb1 /mnt/win\\040games fuseblk rw,user_id=0 0 0\n"
                     "/dev/sdc1 /media/me/STICK vfat rw 0 0\n"
                     "server:/export /mnt/nfs nfs4 rw 0 0\n"
                     "me@host: /mnt/ssh fuse.sshfs rw 0 0\n"
                     "/dev/sda2 /srv/home-again btrfs rw,relatime,subvol=/@home 0 0\n"
                     "overlay /var/lib/containers/merged overlay rw 0 0\n"
                     "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
                     "/dev/sdd1 /data ext4 rw 0 0\n"
                     "tmpfs /data tmpfs rw 0 0\n";

} // namespace

void TestGameSearch::fixedDrives_data() {
    QTest::addColumn<QString>("home");
    QTest::addColumn<std::vector<std::string>>("roots");
    QTest::newRow("home on its own file system")
        << "/home/me" << std::vector<std::string>{"/home", "/", "/boot/efi", "/mnt/win games"};
    QTest::newRow("home on the root")
        << "/root" << std::vector<std::string>{"/", "/home", "/boot/efi", "/mnt/win games"};
}

// Every local disk once, never proc, tmpfs, network, other FUSE, optical or removable
// ones, nor one another mount hides; and no mount point is entered from another's folders.
void TestGameSearch::fixedDrives() {
    QFETCH(QString, home);
    QFETCH(std::vector<std::string>, roots);
    const SearchPlan plan = fixedDrivesPlan(MOUNTS, home.toStdString(),
                                            [](const std::string& d) { return d == "/dev/sdc1"; });
    QCOMPARE(plan.roots, roots);
    for (const char* point : {"/proc", "/home", "/mnt/win games", "/mnt/nfs", "/srv/home-again"})
        QVERIFY2(plan.skippedFolders.contains(point), point);
}

namespace {

const QString GAME_FOLDER = QStringLiteral("/steamapps/common/Half-Life/");
const QString FLATPAK_STEAM =
    QStringLiteral("/.var/app/com.valvesoftware.Steam/.local/share/Steam");

QByteArray libraryList(const QStringList& folders) {
    QByteArray text = "\"libraryfolders\"\n{\n";
    for (qsizetype i = 0; i < folders.size(); ++i)
        text += "\t\"" + QByteArray::number(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" +
                folders[i].toUtf8() + "\"\n\t\t\"label\"\t\t\"\"\n\t}\n";
    return text + "}\n";
}

} // namespace

void TestGameSearch::steamFoldersFirst_data() {
    QTest::addColumn<QString>("install");
    QTest::newRow("Valve's installer") << "/.local/share/Steam";
    QTest::newRow("Debian's installer") << "/.steam/debian-installation";
}

// A home folder as Steam leaves it: its install (where ~/.steam/steam and the other
// installer's name link to), a library on another disk, the Flatpak Steam with a library
// of its own, and a hidden folder. Steam's install is searched first, then the libraries in
// the order the lists give (the Flatpak Steam's own folder is the first of its list), then
// the drives, which step over every Steam folder and hidden folder; a library that is a
// drive of its own is searched once.
void TestGameSearch::steamFoldersFirst() {
    QFETCH(QString, install);
    QTemporaryDir dir;
    const QString top = QFileInfo(dir.path()).canonicalFilePath();
    const QString home = top + "/home";
    makeTestFile(home + install + GAME_FOLDER + "hl.sh");
    for (const QString link :
         {"/.steam/steam", "/.steam/root", "/.local/share/Steam", "/.steam/debian-installation"})
        if (link != install) {
            QVERIFY(QDir().mkpath(QFileInfo(home + link).path()));
            QVERIFY(QFile::link(home + install, home + link));
        }
    makeTestFile(home + "/.steam/sdk32/steamclient.so");
    writeTestFile(home + install + "/steamapps/libraryfolders.vdf",
                  libraryList({home + install, top + "/games/SteamLibrary/", top + "/gone"}));
    makeTestFile(top + "/games/SteamLibrary" + GAME_FOLDER + "hl.exe");
    makeTestFile(home + FLATPAK_STEAM + GAME_FOLDER + "cstrike.exe");
    writeTestFile(home + FLATPAK_STEAM + "/steamapps/libraryfolders.vdf",
                  libraryList({home + FLATPAK_STEAM, top + "/games2/Library"}));
    makeTestFile(top + "/games2/Library" + GAME_FOLDER + "hl.sh");
    makeTestFile(home + "/.hidden/hl.exe");
    makeTestFile(top + "/drive/hl.exe");

    const SearchPlan drives{{top.toStdString(), top.toStdString() + "/games2/Library"}, {}};
    const Walk result =
        walk(gameSearchPlan(home.toStdString(), drives), [](const std::string&) { return false; });

    QStringList asked;
    for (const std::string& path : result.asked)
        asked << QString::fromStdString(path);
    QCOMPARE(asked,
             (QStringList{home + install + GAME_FOLDER + "hl.sh",
                          top + "/games/SteamLibrary" + GAME_FOLDER + "hl.exe",
                          home + FLATPAK_STEAM + GAME_FOLDER + "cstrike.exe",
                          top + "/games2/Library" + GAME_FOLDER + "hl.sh", top + "/drive/hl.exe"}));
}

void TestGameSearch::steamLibraryList_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<std::vector<std::string>>("folders");
    QTest::addColumn<bool>("readable");
    QTest::newRow("today's form") << libraryList({"/home/me/.local/share/Steam", "/mnt/games"})
                                  << std::vector<std::string>{"/home/me/.local/share/Steam",
                                                              "/mnt/games"}
                                  << true;
    QTest::newRow("the old form, with its settings")
        << QByteArray(
               "\"LibraryFolders\"\r\n{\r\n\t\"TimeNextStatsReport\"\t\t\"1600000000\"\r\n"
               "\t\"ContentStatsID\"\t\t\"-507\"\r\n\t\"1\"\t\t\"/media/disk/Steam\"\r\n}\r\n")
        << std::vector<std::string>{"/media/disk/Steam"} << true;
    QTest::newRow("only absolute paths") << libraryList({"D:\\\\Games", "games", "", "/ok"})
                                         << std::vector<std::string>{"/ok"} << true;
    QTest::newRow("another file") << QByteArray("\"InstallConfigStore\" { \"Software\" {} }")
                                  << std::vector<std::string>{} << true;
    QTest::newRow("broken") << libraryList({"/mnt/games"}).chopped(3) << std::vector<std::string>{}
                            << false;
}

void TestGameSearch::steamLibraryList() {
    QFETCH(QByteArray, text);
    QFETCH(std::vector<std::string>, folders);
    QFETCH(bool, readable);
    std::string error;
    QCOMPARE(steamLibraryFolders(text.toStdString(), &error), folders);
    QCOMPARE(error.empty(), readable);
}

void TestGameSearch::foundPathIsOneWord_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("word");
    QTest::newRow("plain") << "/usr/games/hl.sh"
                           << "/usr/games/hl.sh";
    QTest::newRow("blanks") << "/opt/my games/hl.sh"
                            << "\"/opt/my games/hl.sh\"";
    QTest::newRow("windows folders") << "C:\\Half Life\\hl.exe"
                                     << "\"C:\\Half Life\\hl.exe\"";
    QTest::newRow("quotes") << "/a \"b\"/hl.sh" << QString();
    QTest::newRow("backslashes before a quote") << "/x\\\"y/hl.sh" << QString();
    QTest::newRow("backslash at the end") << "/x y\\" << QString();
}

// The connect code reads it back as one word, with the game's arguments after it.
void TestGameSearch::foundPathIsOneWord() {
    QFETCH(QString, path);
    QFETCH(QString, word);
    const std::string written = commandLineWord(path.toStdString());
    if (!word.isNull())
        QCOMPARE(QString::fromStdString(written), word);
    QCOMPARE(splitCommandLine(written + " -game cstrike"),
             (std::vector<std::string>{path.toStdString(), "-game", "cstrike"}));
}

QTEST_GUILESS_MAIN(TestGameSearch)
#include "tst_gamesearch.moc"
