#include "folderinstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <unistd.h>

namespace orvane {

namespace {

constexpr QByteArrayView SHOW_REQUEST = "show\n";
constexpr QByteArrayView SHOWN_REPLY = "shown\n";
// A request is one short line; anything longer is not from this program.
constexpr qint64 REQUEST_MAX = 64;

// The owner takes its lock a moment before it listens, so a start that comes in
// between tries again for a while.
constexpr int CONNECT_TIMEOUT_MS = 3000;
constexpr int CONNECT_RETRY_MS = 50;
// The owner answers from its event loop, which a long start-up may hold up.
constexpr int REPLY_TIMEOUT_MS = 10000;

QString lockFilePath(const std::filesystem::path& folder) {
    return QDir(QString::fromStdString(folder.string()))
        .filePath(QString::fromLatin1(FolderInstance::LOCK_FILE));
}

} // namespace

FolderInstance::FolderInstance(const std::filesystem::path& folder, QObject* parent)
    : QObject(parent), socketName_(socketName(folder)), lock_(lockFilePath(folder)) {
    // Only a lock whose process is gone is stale, however old it is: the program runs
    // for days.
    lock_.setStaleLockTime(0);
}

FolderInstance::~FolderInstance() = default;

QString FolderInstance::socketName(const std::filesystem::path& folder) {
    const QString path = QString::fromStdString(folder.string());
    QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QDir(path).absolutePath());
    const QByteArray hash =
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    // Short enough for a socket path in any temporary folder.
    return QStringLiteral("orvane-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash.left(24)));
}

FolderInstance::Claim FolderInstance::claim() {
    if (lock_.tryLock(0)) {
        listen();
        return Claim::Owner;
    }
    // A folder where no file can be made is one the exit sequence cannot write either:
    // there is nothing to guard.
    if (lock_.error() != QLockFile::LockFailedError)
        return Claim::Owner;
    // A lock file that names no process was left by a run that ended while making it.
    // Removing it fails while a live process holds it.
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock_.getLockInfo(&pid, &host, &application) && lock_.removeStaleLockFile() &&
        lock_.tryLock(0)) {
        listen();
        return Claim::Owner;
    }
    return askOwnerToShow() ? Claim::HandedOver : Claim::Unreachable;
}

void FolderInstance::release() {
    server_.close();
    lock_.unlock();
}

bool FolderInstance::askOwnerToShow() {
    QLocalSocket socket;
    const QDeadlineTimer connectDeadline(CONNECT_TIMEOUT_MS);
    for (;;) {
        socket.connectToServer(socketName_);
        if (socket.waitForConnected(int(connectDeadline.remainingTime())))
            break;
        if (connectDeadline.hasExpired())
            return false;
        QThread::msleep(CONNECT_RETRY_MS);
    }
    socket.write(SHOW_REQUEST.data(), SHOW_REQUEST.size());
    const QDeadlineTimer replyDeadline(REPLY_TIMEOUT_MS);
    if (!socket.waitForBytesWritten(int(replyDeadline.remainingTime())))
        return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(int(replyDeadline.remainingTime())))
            return false;
    return socket.readLine() == SHOWN_REPLY;
}

void FolderInstance::listen() {
    // Holding the lock, a socket of this name can only be one a killed run left.
    QLocalServer::removeServer(socketName_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    // Without the socket a later start cannot reach this one and says so in a box.
    if (server_.listen(socketName_))
        connect(&server_, &QLocalServer::newConnection, this, &FolderInstance::answer);
}

void FolderInstance::answer() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > REQUEST_MAX)
                    socket->disconnectFromServer();
                return;
            }
            if (socket->readLine(REQUEST_MAX) == SHOW_REQUEST) {
                emit showRequested();
                socket->write(SHOWN_REPLY.data(), SHOWN_REPLY.size());
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace orvane
