/*
 * Reads this process's memory and storage use from Linux sources (getrusage, /proc/self/statm,
 * mallinfo2, /proc/self/io) and picks options and positional arguments out of a benchmark command
 * line. say and complain print the report lines. No state is kept between calls. A failed read
 * gives 0 or -1 rather than an error.
 */
#include "benchsupport.h"

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QFile>

namespace Bench {

double peakRssMb()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    // For example, 204800 gives 200.0 MB.
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

double currentRssMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2) {
        return 0;
    }
    // The second field is resident pages: 25600 pages of 4096 bytes give 100.0 MB.
    return fields.at(1).toLongLong() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double heapInUseMb()
{
    const struct mallinfo2 info = mallinfo2();
    // uordblks counts allocated chunks and hblkhd the blocks mapped separately, so freed memory
    // the allocator keeps is left out.
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

qint64 storageReadBytes()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // Read whole: the kernel makes the text when it is read.
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("read_bytes:")) {
            // 11 is the length of "read_bytes:".
            return line.mid(11).trimmed().toLongLong();
        }
    }
    return -1;
}

QString option(const QStringList &args, const QString &name, const QString &fallback)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        // The first match wins; a name given last, with no value after it, falls through to the
        // fallback.
        if (args[i] == name && i + 1 < args.size()) {
            return args[i + 1];
        }
        if (args[i].startsWith(name + QLatin1Char('='))) {
            return args[i].mid(name.size() + 1);
        }
    }
    return fallback;
}

QStringList positional(const QStringList &args, const QStringList &optionsWithValues)
{
    QStringList out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // The value is skipped too, so "--workers 4 DIR" yields only DIR; "--workers=4" is dropped
        // by the "--" test.
        if (optionsWithValues.contains(args[i])) {
            ++i;
        } else if (!args[i].startsWith(QLatin1String("--"))) {
            out << args[i];
        }
    }
    return out;
}

void say(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushing makes each report line appear at once even when output is piped.
    std::fflush(stdout);
}

void complain(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

} // namespace Bench
