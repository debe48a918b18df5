#pragma once

// Processor time of a process and of all its descendants (a web engine's
// processes, GStreamer's threads), read from /proc: each thread's run time
// from schedstat, finer than the clock ticks of stat.

#include <QDir>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <utility>
#include <vector>

// Run time of every thread of a process and of all its descendants (the web
// engine's processes), in nanoseconds from schedstat: finer than the clock
// ticks of stat.
struct Threads {
    QHash<qint64, qint64> program;  // thread id, run time
    QHash<qint64, qint64> engine;
};

inline qint64 parentOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The name in brackets may hold blanks; the fields after it do not.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : -1;
}

inline void addThreads(qint64 pid, QHash<qint64, qint64>* threads) {
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks + u'/' + tid + QStringLiteral("/schedstat"));
        if (f.open(QIODevice::ReadOnly))
            threads->insert(tid.toLongLong(), f.readAll().split(' ').value(0).toLongLong());
    }
}

inline Threads treeThreads(qint64 root) {
    Threads t;
    addThreads(root, &t.program);
    std::vector<std::pair<qint64, qint64>> all;  // pid, parent
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (ok)
            all.emplace_back(pid, parentOf(pid));
    }
    std::vector<qint64> tree{root};
    for (bool grown = true; grown;) {
        grown = false;
        for (const auto& [pid, parent] : all) {
            if (std::find(tree.begin(), tree.end(), parent) != tree.end() &&
                std::find(tree.begin(), tree.end(), pid) == tree.end()) {
                tree.push_back(pid);
                addThreads(pid, &t.engine);
                grown = true;
            }
        }
    }
    return t;
}

// Run time between two readings; a thread that ended in between is not
// counted, one that started is counted whole.
inline qint64 ranBetween(const QHash<qint64, qint64>& before, const QHash<qint64, qint64>& after) {
    qint64 ns = 0;
    for (auto it = after.begin(); it != after.end(); ++it)
        ns += std::max<qint64>(0, it.value() - before.value(it.key(), 0));
    return ns;
}
