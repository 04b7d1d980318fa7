#pragma once

// What the kernel counts for a bench: its resident set, and the datagrams its network
// namespace dropped.

#include <QByteArray>
#include <QFile>
#include <QList>

namespace orvane {

// The resident set now, in kB (VmRSS in /proc/self/status), or -1.
inline long long residentKilobytes() {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toLongLong();
    return -1;
}

// Datagrams dropped for a full receive buffer (RcvbufErrors in /proc/net/snmp), counted
// per network namespace: in a private one, they are the bench's own.
inline long long receiveBufferErrors() {
    QFile file(QStringLiteral("/proc/net/snmp"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // A line of the names, then a line of the values.
    QList<QByteArray> names;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith("Udp: "))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (names.isEmpty()) {
            names = fields;
            continue;
        }
        for (qsizetype i = 1; i < fields.size() && i < names.size(); ++i)
            if (names[i] == "RcvbufErrors")
                return fields[i].toLongLong();
        break;
    }
    return 0;
}

} // namespace orvane
