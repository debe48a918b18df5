#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <unordered_map>

// An element of a loaded definition file. A new node is an empty document;
// after LoadFile it stands for the file's root element, so the root's children
// are read as the document's own children. Only elements are children: text,
// comments and processing instructions are passed over.
class XmlNode {
public:
    // What a definition file may hold. A real screen needs a few hundred
    // elements, four levels and ten attributes an element; these bounds keep a
    // broken or hostile file from holding start-up for minutes (the XML parser
    // slows down with the square of the depth and of the attributes of one
    // element). A file beyond one of them is refused before it is parsed.
    static constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;
    static constexpr int kMaxDepth = 100;
    static constexpr int kMaxAttributes = 100;
    static constexpr int kMaxElements = 100000;

    XmlNode();

    // Loads a file relative to the current directory. Returns false when the
    // file does not exist (the node then has no children). A file that cannot
    // be read, is beyond the limits above or is not well-formed XML throws a
    // DefinitionError naming the file, the line, the column and the problem.
    bool LoadFile(const QString& fileName);

    int ChildCount() const;
    XmlNode ChildAt(int index) const;

    QString ElementName() const;
    void SetElementName(const QString& name);

    // The attribute's value as written; the empty text when it is missing.
    // Names are matched exactly; callers always pass them in lower case.
    QString GetAttribute(const QString& name) const;
    // Whether the element has attributes at all (none is counted as read).
    bool HasAttributes() const { return m_element.hasAttributes(); }

    bool IsNull() const { return m_element.isNull(); }

    // Where the element's start tag begins, for messages.
    QString FileName() const;
    int Line() const;
    int Column() const;
    // The start tag as it could be written, e.g. <elem type="image" src="a.png">,
    // cut short when it is long.
    QString Describe() const;

    // What was read of the file, kept only while the definitions are checked
    // (Checking(), see Diagnostics.h): the checker reports the attributes and
    // the content that nothing read.
    // `known`: every attribute name of the file's format, so that a name read
    // on other elements is reported as having no effect rather than as unknown.
    void MarkDiagnosed() const;
    void ReportUnreadParts(const QStringList& known) const;

private:
    struct Usage {
        // The attribute names the loader asked for: bits of the document's
        // list of names (the loader asks for a few dozen names in all).
        quint64 asked = 0;
        QSet<QString> askedBeyond;  // should there be more than 64 names
        bool touched = false;
        bool childrenRead = false;
        bool diagnosed = false;
    };
    struct Document {
        QDomDocument dom;
        QString fileName;
        // The end of each start tag (where the parser places an element) to
        // its beginning (where a reader looks for it).
        QHash<quint64, quint64> starts;
        bool tracking = false;
        // By the element's place; a node keeps a pointer to its entry.
        std::unordered_map<quint64, Usage> usage;
        QHash<QString, int> nameBits;
        QStringList names;
    };
    XmlNode(std::shared_ptr<Document> doc, QDomElement element);
    const QVector<QDomElement>& children() const;
    Usage* usage() const;
    quint64 startOf(const QDomElement& element) const;
    void reportUnread(const QDomElement& element, const QSet<QString>& known) const;
    bool wasAsked(const Usage& usage, const QString& name) const;

    std::shared_ptr<Document> m_doc;
    QDomElement m_element;
    // Element children, gathered once, so walking a node by index stays linear.
    mutable std::shared_ptr<QVector<QDomElement>> m_children;
    mutable Usage* m_usage = nullptr;
};
