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
    NotifySocket() {
        if (!m_dir.isValid())
            return;
        m_path = m_dir.filePath(QStringLiteral("notify"));
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = m_path.toLocal8Bit();
        if (m_fd < 0 || size_t(path.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { read(); });
        m_ok = true;
    }
    ~NotifySocket() {
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_ok; }
    QString path() const { return m_path; }

    // Every assignment received, in order ("READY=1", "STATUS=...").
    QStringList messages;

    // Reads what has arrived without waiting for the event loop.
    void read() {
        char buffer[4096];
        ssize_t size;
        while ((size = ::recv(m_fd, buffer, sizeof buffer, 0)) >= 0) {
            for (const QByteArray& line : QByteArray(buffer, size).split('\n')) {
                if (!line.isEmpty())
                    messages << QString::fromUtf8(line);
            }
        }
    }
    int count(const QString& message) const { return int(messages.count(message)); }
    // Waits until a message equal to the text (or, with a trailing "*",
    // starting with it) has arrived after the first `from` messages.
    bool waitFor(const QString& message, int ms = 30000, qsizetype from = 0) {
        return QTest::qWaitFor([&] { return indexOf(message, from) >= 0; }, ms);
    }
    qsizetype indexOf(const QString& message, qsizetype from = 0) const {
        for (qsizetype i = from; i < messages.size(); ++i) {
            if (message.endsWith(u'*') ? messages[i].startsWith(message.chopped(1))
                                       : messages[i] == message)
                return i;
        }
        return -1;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_ok = false;
};
