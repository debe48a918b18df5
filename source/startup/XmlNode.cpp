#include "XmlNode.h"

#include "Diagnostics.h"
#include "Errors.h"

#include <errno.h>
#include <sys/stat.h>
#include <QDomNamedNodeMap>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

quint64 positionKey(int line, int column) {
    return (quint64(quint32(line)) << 32) | quint32(column);
}
int keyLine(quint64 key) {
    return int(key >> 32);
}
int keyColumn(quint64 key) {
    return int(key & 0xFFFFFFFFu);
}

// A walk over the markup of a file that finds where each start tag begins and
// enforces the limits of XmlNode before the parser sees the file. It counts
// lines and columns as the parser does (a column is a character of UTF-16, a
// line ends at LF, CR LF or CR). It is not a parser: what it cannot follow it
// leaves to the parser, which reports it.
class MarkupScan {
public:
    explicit MarkupScan(const QByteArray& data) : m_p(data.constData()), m_n(data.size()) {}

    QHash<quint64, quint64> starts;
    QString problem;  // a limit that the file passes
    int problemLine = 0;
    int problemColumn = 0;

    void run() {
        if (m_n >= 3 && m_p[0] == '\xEF' && m_p[1] == '\xBB' && m_p[2] == '\xBF')
            m_i = 3;  // the byte order mark takes no column
        int depth = 0;
        int elements = 0;
        while (m_i < m_n) {
            if (m_p[m_i] != '<') {
                advance();
            } else if (at("<!--")) {
                skipPast("-->");
            } else if (at("<![CDATA[")) {
                skipPast("]]>");
            } else if (at("<?")) {
                skipPast("?>");
            } else if (at("<!")) {
                skipDeclaration();
            } else if (at("</")) {
                skipPast(">");
                --depth;
            } else {
                const int line = m_line;
                const int column = m_column + 1;
                int attributes = 0;
                bool empty = false;
                if (!startTag(&attributes, &empty))
                    return;
                starts.insert(positionKey(m_line, m_column), positionKey(line, column));
                if (attributes > XmlNode::kMaxAttributes)
                    return fail(line, column,
                                QStringLiteral("more than %1 attributes on one element")
                                    .arg(XmlNode::kMaxAttributes));
                if (++elements > XmlNode::kMaxElements)
                    return fail(line, column,
                                QStringLiteral("more than %1 elements").arg(XmlNode::kMaxElements));
                if (!empty && ++depth > XmlNode::kMaxDepth)
                    return fail(line, column,
                                QStringLiteral("elements nested more than %1 levels deep")
                                    .arg(XmlNode::kMaxDepth));
            }
        }
    }

    // Line and column just past the last character.
    void finish(int* line, int* column) {
        while (m_i < m_n)
            advance();
        *line = m_line;
        *column = m_column + 1;
    }

private:
    void advance() {
        const char b = m_p[m_i++];
        if (b == '\n') {
            ++m_line;
            m_column = 0;
        } else if (b == '\r') {
            if (m_i < m_n && m_p[m_i] == '\n')
                ++m_i;
            ++m_line;
            m_column = 0;
        } else if ((uchar(b) & 0xC0) != 0x80) {
            // A lead byte of four starts a character beyond 16 bits: two columns.
            m_column += uchar(b) >= 0xF0 ? 2 : 1;
        }
    }
    bool at(const char* text) const {
        for (qsizetype k = 0; text[k]; ++k) {
            if (m_i + k >= m_n || m_p[m_i + k] != text[k])
                return false;
        }
        return true;
    }
    void skipPast(const char* text) {
        while (m_i < m_n && !at(text))
            advance();
        for (qsizetype k = 0; text[k] && m_i < m_n; ++k)
            advance();
    }
    // <!DOCTYPE ...> with an internal subset in brackets, quoted texts and
    // comments.
    void skipDeclaration() {
        int brackets = 0;
        advance();
        while (m_i < m_n) {
            const char b = m_p[m_i];
            if (at("<!--")) {
                skipPast("-->");
            } else if (b == '"' || b == '\'') {
                advance();
                while (m_i < m_n && m_p[m_i] != b)
                    advance();
                if (m_i < m_n)
                    advance();
            } else {
                advance();
                if (b == '[')
                    ++brackets;
                else if (b == ']')
                    --brackets;
                else if (b == '>' && brackets <= 0)
                    return;
            }
        }
    }
    // From "<" to ">"; false when the tag does not end.
    bool startTag(int* attributes, bool* empty) {
        advance();
        char last = 0;
        while (m_i < m_n) {
            const char b = m_p[m_i];
            if (b == '"' || b == '\'') {
                advance();
                while (m_i < m_n && m_p[m_i] != b && m_p[m_i] != '<')
                    advance();
                if (m_i >= m_n || m_p[m_i] != b)
                    return false;
                advance();
                ++*attributes;
                last = b;
            } else if (b == '>') {
                *empty = last == '/';
                advance();
                return true;
            } else if (b == '<') {
                return false;
            } else {
                advance();
                if (b != ' ' && b != '\t' && b != '\n' && b != '\r')
                    last = b;
            }
        }
        return false;
    }
    void fail(int line, int column, const QString& text) {
        problem = text;
        problemLine = line;
        problemColumn = column;
    }

    const char* m_p;
    qsizetype m_n;
    qsizetype m_i = 0;
    int m_line = 1;
    int m_column = 0;  // characters of the line read so far
};

}  // namespace

XmlNode::XmlNode() : m_doc(std::make_shared<Document>()) {}

XmlNode::XmlNode(std::shared_ptr<Document> doc, QDomElement element)
    : m_doc(std::move(doc)), m_element(std::move(element)) {}

bool XmlNode::LoadFile(const QString& fileName) {
    m_doc = std::make_shared<Document>();
    m_doc->fileName = fileName;
    m_doc->tracking = Checking();
    m_element = QDomElement();
    m_children.reset();
    m_usage = nullptr;

    const QFileInfo info(fileName);
    auto refuse = [&](int line, int column, const QString& problem) {
        throw DefinitionError(fileName, line, column, QString(), problem);
    };
    if (!info.exists()) {
        // A link that leads nowhere is a file meant to be there, not a
        // missing one.
        if (!info.isSymLink())
            return false;
        struct stat st;
        const int error = ::stat(QFile::encodeName(fileName).constData(), &st) == 0 ? 0 : errno;
        refuse(0, 0,
               error == ELOOP ? QStringLiteral("a symbolic link in a loop: it leads to no file")
                              : QStringLiteral("a symbolic link to %1, which does not exist")
                                    .arg(info.symLinkTarget()));
    }
    // A FIFO or a device would hold start-up, and a directory is no file.
    if (!info.isFile())
        refuse(0, 0, QStringLiteral("not a regular file"));
    if (info.size() > kMaxFileBytes) {
        refuse(0, 0,
               QStringLiteral("the file has %1 bytes; a definition file may have at most %2")
                   .arg(info.size())
                   .arg(kMaxFileBytes));
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        refuse(0, 0, QStringLiteral("cannot be read: %1").arg(file.errorString()));
    const QByteArray data = file.read(kMaxFileBytes + 1);
    if (data.size() > kMaxFileBytes) {
        refuse(
            0, 0,
            QStringLiteral("the file has more than %1 bytes, the most a definition file may have")
                .arg(kMaxFileBytes));
    }

    // The walk reads bytes of ASCII's kind; a file in UTF-16 or UTF-32 (as
    // Windows editors write them) is walked in UTF-8, which has the same
    // characters, lines and columns.
    QByteArray markup = data;
    if (const auto encoding = QStringConverter::encodingForData(data, u'<')) {
        if (*encoding != QStringConverter::Utf8 && *encoding != QStringConverter::Latin1 &&
            *encoding != QStringConverter::System) {
            QStringDecoder decode(*encoding);
            markup = QString(decode(data)).toUtf8();
            if (markup.startsWith("\xEF\xBB\xBF"))
                markup.remove(0, 3);
        }
    }
    MarkupScan scan(markup);
    scan.run();
    if (!scan.problem.isEmpty()) {
        refuse(scan.problemLine, scan.problemColumn,
               QStringLiteral("%1: the file is refused").arg(scan.problem));
    }
    m_doc->starts = std::move(scan.starts);

    QString error;
    int line = 0;
    int column = 0;
    // QDomDocument reads no external entities, so a definition file cannot make
    // the program fetch anything.
    if (!m_doc->dom.setContent(data, false, &error, &line, &column)) {
        if (column <= 0) {
            // The parser gives no column at the end of the file: the place is
            // just past the last character.
            int endLine = 0;
            int endColumn = 0;
            MarkupScan(markup).finish(&endLine, &endColumn);
            column = line == endLine ? endColumn : 1;
            if (line <= 0) {
                line = endLine;
                column = endColumn;
            }
        }
        refuse(line, column, QStringLiteral("not well-formed XML: %1").arg(Excerpt(error, 120)));
    }
    m_element = m_doc->dom.documentElement();
    return true;
}

XmlNode::Usage* XmlNode::usage() const {
    if (m_usage)
        return m_usage;
    if (!m_doc || !m_doc->tracking || m_element.isNull())
        return nullptr;
    m_usage = &m_doc->usage[positionKey(m_element.lineNumber(), m_element.columnNumber())];
    return m_usage;
}

bool XmlNode::wasAsked(const Usage& u, const QString& name) const {
    const int bit = m_doc->nameBits.value(name, -1);
    if (bit < 0)
        return false;
    return bit < 64 ? (u.asked >> bit) & 1 : u.askedBeyond.contains(name);
}

const QVector<QDomElement>& XmlNode::children() const {
    if (!m_children) {
        m_children = std::make_shared<QVector<QDomElement>>();
        for (QDomElement e = m_element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            m_children->append(e);
    }
    return *m_children;
}

int XmlNode::ChildCount() const {
    if (Usage* u = usage()) {
        u->touched = true;
        u->childrenRead = true;
    }
    return int(children().size());
}

XmlNode XmlNode::ChildAt(int index) const {
    const auto& list = children();
    if (index < 0 || index >= list.size())
        return XmlNode(m_doc, QDomElement());
    return XmlNode(m_doc, list.at(index));
}

QString XmlNode::ElementName() const {
    if (Usage* u = usage())
        u->touched = true;
    return m_element.tagName();
}

void XmlNode::SetElementName(const QString& name) {
    if (Usage* u = usage())
        u->touched = true;
    m_element.setTagName(name);
}

QString XmlNode::GetAttribute(const QString& name) const {
    if (Usage* u = usage()) {
        u->touched = true;
        auto bit = m_doc->nameBits.constFind(name);
        if (bit == m_doc->nameBits.constEnd()) {
            bit = m_doc->nameBits.insert(name, int(m_doc->names.size()));
            m_doc->names << name;
        }
        if (*bit < 64)
            u->asked |= quint64(1) << *bit;
        else
            u->askedBeyond.insert(name);
    }
    return m_element.attribute(name);
}

QString XmlNode::FileName() const {
    return m_doc ? m_doc->fileName : QString();
}

quint64 XmlNode::startOf(const QDomElement& element) const {
    const quint64 end = positionKey(element.lineNumber(), element.columnNumber());
    return m_doc ? m_doc->starts.value(end, end) : end;
}

int XmlNode::Line() const {
    return m_element.isNull() ? 0 : keyLine(startOf(m_element));
}

int XmlNode::Column() const {
    return m_element.isNull() ? 0 : keyColumn(startOf(m_element));
}

QString XmlNode::Describe() const {
    if (m_element.isNull())
        return QString();
    // A message quotes the start of the tag only: an attribute may be of any length.
    constexpr int kLimit = 60;
    QString text = QStringLiteral("<") + Excerpt(m_element.tagName(), kLimit);
    const QDomNamedNodeMap attrs = m_element.attributes();
    for (int i = 0; i < attrs.count() && text.size() <= kLimit; ++i) {
        const QDomAttr a = attrs.item(i).toAttr();
        text +=
            QStringLiteral(" %1=\"%2\"").arg(Excerpt(a.name(), kLimit), Excerpt(a.value(), kLimit));
    }
    if (text.size() > kLimit)
        return text.left(kLimit) + QStringLiteral("...>");
    return text + QStringLiteral(">");
}

void XmlNode::MarkDiagnosed() const {
    if (Usage* u = usage())
        u->diagnosed = true;
}

void XmlNode::ReportUnreadParts(const QStringList& knownNames) const {
    if (!m_doc || !m_doc->tracking)
        return;
    // The root's own attributes (a namespace, a version) mean nothing to the
    // program and are not reported.
    QSet<QString> known(knownNames.cbegin(), knownNames.cend());
    for (const QString& name : std::as_const(m_doc->names))
        known.insert(name);
    for (QDomElement e = m_element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        reportUnread(e, known);
}

namespace {

// <elem type="frame">, or <entry> for elements without a kind.
QString shortTag(const QDomElement& e) {
    QString text = QStringLiteral("<") + Excerpt(e.tagName(), 30);
    if (e.hasAttribute(QStringLiteral("type")))
        text +=
            QStringLiteral(" type=\"%1\"").arg(Excerpt(e.attribute(QStringLiteral("type")), 30));
    return text + QStringLiteral(">");
}

}  // namespace

void XmlNode::reportUnread(const QDomElement& e, const QSet<QString>& known) const {
    const auto it = m_doc->usage.find(positionKey(e.lineNumber(), e.columnNumber()));
    // An element nothing looked at belongs to a part that was passed over and
    // reported as a whole (a section stops at its first stranger).
    if (it == m_doc->usage.end() || !it->second.touched || it->second.diagnosed)
        return;
    const Usage& u = it->second;
    const XmlNode node(m_doc, e);
    const QDomNamedNodeMap attrs = e.attributes();
    QStringList unread;
    for (int i = 0; i < attrs.count(); ++i) {
        const QString name = attrs.item(i).nodeName();
        if (!wasAsked(u, name))
            unread << name;
    }
    unread.sort();
    QStringList asked;
    if (!unread.isEmpty()) {
        for (const QString& name : std::as_const(m_doc->names)) {
            if (wasAsked(u, name))
                asked << name;
        }
    }
    for (const QString& name : std::as_const(unread)) {
        // A name read on other elements is no misspelling: it does nothing here.
        if (known.contains(name)) {
            Warn(node, QStringLiteral("attribute \"%1\" has no effect on %2")
                           .arg(Excerpt(name), shortTag(e)));
        } else {
            Warn(node, QStringLiteral("unknown attribute \"%1\" of %2%3")
                           .arg(Excerpt(name), shortTag(e), DidYouMean(name, asked)));
        }
    }
    if (!u.childrenRead) {
        const QDomElement inner = e.firstChildElement();
        if (!inner.isNull()) {
            Warn(XmlNode(m_doc, inner),
                 QStringLiteral("%1 inside %2 is not read").arg(shortTag(inner), shortTag(e)));
        }
        return;
    }
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        reportUnread(c, known);
}
