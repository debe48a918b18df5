#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QVector>
#include <memory>

// An element of a loaded definition file. A new node is an empty document;
// after LoadFile it stands for the file's root element, so the root's children
// are read as the document's own children. Only elements are children: text,
// comments and processing instructions are passed over.
class XmlNode {
public:
    XmlNode();

    // Loads a file relative to the current directory. Returns false when the
    // file does not exist or cannot be read (the node then has no children).
    // A file that is not well-formed XML throws a DefinitionError naming the
    // file, the line, the column and the parser's reason.
    bool LoadFile(const QString& fileName);

    int ChildCount() const;
    XmlNode ChildAt(int index) const;

    QString ElementName() const;
    void SetElementName(const QString& name);

    // The attribute's value as written; the empty text when it is missing.
    // Names are matched exactly; callers always pass them in lower case.
    QString GetAttribute(const QString& name) const;

    bool IsNull() const { return m_element.isNull(); }

    // Where the element stands, for messages.
    QString FileName() const;
    int Line() const;
    int Column() const;
    // The start tag as it could be written, e.g. <elem type="image" src="a.png">.
    QString Describe() const;

private:
    struct Document {
        QDomDocument dom;
        QString fileName;
    };
    XmlNode(std::shared_ptr<Document> doc, QDomElement element);
    const QVector<QDomElement>& children() const;

    std::shared_ptr<Document> m_doc;
    QDomElement m_element;
    // Element children, gathered once, so walking a node by index stays linear.
    mutable std::shared_ptr<QVector<QDomElement>> m_children;
};
