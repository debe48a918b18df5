#include "NotifySocket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QTest>
#include <cstring>

NotifySocket::NotifySocket() {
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

NotifySocket::~NotifySocket() {
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void NotifySocket::read() {
    char buffer[4096];
    ssize_t size;
    while ((size = ::recv(m_fd, buffer, sizeof buffer, 0)) >= 0) {
        for (const QByteArray& line : QByteArray(buffer, size).split('\n')) {
            if (!line.isEmpty())
                messages << QString::fromUtf8(line);
        }
    }
}

bool NotifySocket::waitFor(const QString& message, int ms, qsizetype from) {
    return QTest::qWaitFor([&] { return indexOf(message, from) >= 0; }, ms);
}

qsizetype NotifySocket::indexOf(const QString& message, qsizetype from) const {
    for (qsizetype i = from; i < messages.size(); ++i) {
        if (message.endsWith(u'*') ? messages[i].startsWith(message.chopped(1))
                                   : messages[i] == message)
            return i;
    }
    return -1;
}
