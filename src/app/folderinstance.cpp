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

// The owner takes its lock a moment before it listens, so a start that finds the lock
// held but nobody listening tries again for a while; the owner may also end meanwhile,
// leaving the lock free.
constexpr int CLAIM_TIMEOUT_MS = 5000;
constexpr int CLAIM_RETRY_MS = 50;
// A local socket that is there connects at once.
constexpr int CONNECT_TIMEOUT_MS = 1000;
// The owner answers from its event loop, which a long start-up may hold up.
constexpr int REPLY_TIMEOUT_MS = 10000;

std::filesystem::path lockFileOf(const std::filesystem::path& folder) {
    return folder / FolderInstance::LOCK_FILE;
}

} // namespace

FolderInstance::FolderInstance(const std::filesystem::path& folder, QObject* parent)
    : QObject(parent), socketName_(socketName(folder)), lock_(lockFileOf(folder)) {}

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
    const QDeadlineTimer deadline(CLAIM_TIMEOUT_MS);
    for (;;) {
        switch (lock_.take()) {
        case FolderLock::State::Taken:
            listen();
            return Claim::Owner;
        case FolderLock::State::Unguarded:
            return Claim::Owner;
        case FolderLock::State::Unusable:
            return Claim::LockUnusable;
        case FolderLock::State::Held:
            break;
        }
        switch (askOwnerToShow()) {
        case Answer::Shown:
            return Claim::HandedOver;
        case Answer::NoAnswer:
            return Claim::Unreachable;
        case Answer::NotListening:
            break;
        }
        if (deadline.hasExpired())
            return Claim::Unreachable;
        QThread::msleep(CLAIM_RETRY_MS);
    }
}

void FolderInstance::release() {
    server_.close();
    lock_.release();
}

QString FolderInstance::lockFilePath() const {
    return QString::fromStdString(lock_.file().string());
}

QString FolderInstance::lockProblem() const {
    return QString::fromStdString(lock_.problem());
}

FolderInstance::Answer FolderInstance::askOwnerToShow() {
    QLocalSocket socket;
    socket.connectToServer(socketName_);
    if (!socket.waitForConnected(CONNECT_TIMEOUT_MS))
        return Answer::NotListening;
    socket.write(SHOW_REQUEST.data(), SHOW_REQUEST.size());
    const QDeadlineTimer replyDeadline(REPLY_TIMEOUT_MS);
    if (!socket.waitForBytesWritten(int(replyDeadline.remainingTime())))
        return Answer::NoAnswer;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(int(replyDeadline.remainingTime())))
            return Answer::NoAnswer;
    return socket.readLine() == SHOWN_REPLY ? Answer::Shown : Answer::NoAnswer;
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
