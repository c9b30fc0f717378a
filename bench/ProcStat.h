#pragma once
// CPU time of another process, read from /proc/<pid>/stat (Linux).
#include <QFile>
#include <QList>
#include <QString>

#include <unistd.h>

namespace procstat {

// User plus system time the process has used so far, in seconds; -1 when it cannot be read.
inline double cpuSecondsOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The fields after the command name (in parentheses, and it may hold blanks or parentheses itself):
    // state is field 3 of the line, utime 14 and stime 15.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

} // namespace procstat
