#pragma once

#include <QFile>

namespace orvane::test {

// Whether the process has a handler for the signal (Linux: SigCgt of /proc/<pid>/status):
// the program is ready to end by it through its exit sequence.
inline bool catchesSignal(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

} // namespace orvane::test
