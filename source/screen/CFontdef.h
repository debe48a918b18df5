#pragma once

#include <QFont>
#include <QString>

class XmlNode;

// A named font of the "fontdefs" section.
class CFontdef {
public:
    QString Name;
    QString Face;
    qint16 Size = 0;  // points
    bool Underline = false;
    bool Italic = false;
    bool Bold = false;

    QFont FontElem() const;
};

// Reads one "fontdefs" section into gFontdefs. Reading stops at the first
// child whose lower-cased name is not "entry". A size that does not fit in 16
// bits throws DefinitionError.
void LoadFontdefs(const XmlNode& section);
