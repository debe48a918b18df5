#pragma once

// The service manager's end of systemd's notify protocol, made by the test: a
// datagram socket in a temporary directory that collects every message.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <memory>

class NotifySocket {
public:
    NotifySocket();
    ~NotifySocket();
    bool ok() const { return m_ok; }
    QString path() const { return m_path; }

    // Every assignment received, in order ("READY=1", "STATUS=...").
    QStringList messages;

    // Reads what has arrived without waiting for the event loop.
    void read();
    int count(const QString& message) const { return int(messages.count(message)); }
    // Waits until a message equal to the text (or, with a trailing "*",
    // starting with it) has arrived after the first `from` messages.
    bool waitFor(const QString& message, int ms = 30000, qsizetype from = 0);
    qsizetype indexOf(const QString& message, qsizetype from = 0) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_ok = false;
};
