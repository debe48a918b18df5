#include "XmlNode.h"

#include "Errors.h"

#include <QDomNamedNodeMap>
#include <QFile>

XmlNode::XmlNode() : m_doc(std::make_shared<Document>()) {}

XmlNode::XmlNode(std::shared_ptr<Document> doc, QDomElement element)
    : m_doc(std::move(doc)), m_element(std::move(element)) {}

bool XmlNode::LoadFile(const QString& fileName) {
    m_doc = std::make_shared<Document>();
    m_doc->fileName = fileName;
    m_element = QDomElement();
    m_children.reset();

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString error;
    int line = 0;
    int column = 0;
    // QDomDocument reads no external entities, so a definition file cannot make
    // the program fetch anything.
    if (!m_doc->dom.setContent(&file, false, &error, &line, &column)) {
        throw DefinitionError(fileName, line, column, QString(),
                              QStringLiteral("not well-formed XML: %1").arg(error));
    }
    m_element = m_doc->dom.documentElement();
    return true;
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
    return int(children().size());
}

XmlNode XmlNode::ChildAt(int index) const {
    const auto& list = children();
    if (index < 0 || index >= list.size())
        return XmlNode(m_doc, QDomElement());
    return XmlNode(m_doc, list.at(index));
}

QString XmlNode::ElementName() const {
    return m_element.tagName();
}

void XmlNode::SetElementName(const QString& name) {
    m_element.setTagName(name);
}

QString XmlNode::GetAttribute(const QString& name) const {
    return m_element.attribute(name);
}

QString XmlNode::FileName() const {
    return m_doc ? m_doc->fileName : QString();
}

int XmlNode::Line() const {
    return m_element.isNull() ? 0 : m_element.lineNumber();
}

int XmlNode::Column() const {
    return m_element.isNull() ? 0 : m_element.columnNumber();
}

QString XmlNode::Describe() const {
    if (m_element.isNull())
        return QString();
    QString text = QStringLiteral("<") + m_element.tagName();
    const QDomNamedNodeMap attrs = m_element.attributes();
    for (int i = 0; i < attrs.count(); ++i) {
        const QDomAttr a = attrs.item(i).toAttr();
        text += QStringLiteral(" %1=\"%2\"").arg(a.name(), a.value());
    }
    return text + QStringLiteral(">");
}
