#pragma once

#include <QFile>

namespace orvane::test {

// Whether the process has a handler for the signal (Linux: SigCgt of /proc/<pid>/status):
// the program is ready to end by it through its exit sequence. A child between its fork
// and its exec still runs this program's image with this program's handlers (QtTest's
// among them): that is not the program it starts, whatever its handlers say. The image is
// read before the handlers, so handlers read after an image other than this one's are
// the new program's.
inline bool catchesSignal(qint64 pid, int signal) {
    const QString image = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (image.isEmpty() || image == QFile::symLinkTarget(QStringLiteral("/proc/self/exe")))
        return false;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

} // namespace orvane::test
