/*
 * Reads "fontdefs" entries into gFontdefs and turns one definition into a QFont.
 */
#include "CFontdef.h"

#include "Diagnostics.h"
#include "Elements.h"
#include "Errors.h"
#include "Numbers.h"
#include "Registries.h"
#include "XmlNode.h"

#include <limits>

QFont CFontdef::FontElem() const {
    QFont font;
    font.setBold(Bold);
    font.setItalic(Italic);
    font.setUnderline(Underline);
    font.setFamily(Face);
    // A size of zero or below leaves the QFont's default point size.
    if (Size > 0)
        font.setPointSize(Size);
    return font;
}

void LoadFontdefs(const XmlNode& section) {
    const int count = section.ChildCount();
    for (int i = 0; i < count; ++i) {
        const XmlNode entry = section.ChildAt(i);
        // The element name is compared after lower-casing, so "Entry" is read too.
        if (entry.ElementName().toLower() != QLatin1String("entry")) {
            if (Checking())
                Skip(entry, StopsReading("<fontdefs>", entry, count - i, "entry"));
            break;
        }
        auto def = std::make_unique<CFontdef>();
        const bool read = Checked(entry, [&] {
            def->Name = entry.GetAttribute(QStringLiteral("name"));
            def->Face = entry.GetAttribute(QStringLiteral("face"));
            // Rounded half to even before the range check: 10.5 becomes 10 and 11.5 becomes 12.
            // Any value from -32768 to 32767 passes, negatives included.
            const double size = RoundHalfEven(Val(entry.GetAttribute(QStringLiteral("size"))));
            if (size < std::numeric_limits<qint16>::min() ||
                size > std::numeric_limits<qint16>::max()) {
                throw DefinitionError(entry.FileName(), entry.Line(), entry.Column(),
                                      entry.Describe(),
                                      QStringLiteral("the font size %1 is out of range").arg(size));
            }
            def->Size = qint16(size);
            // Any non-zero lenient number turns a style on; missing attributes leave it off.
            def->Bold = Val(entry.GetAttribute(QStringLiteral("bold"))) != 0;
            def->Italic = Val(entry.GetAttribute(QStringLiteral("italic"))) != 0;
            def->Underline = Val(entry.GetAttribute(QStringLiteral("underlined"))) != 0;
        });
        // Only entries read without error are kept, so a failed entry leaves no CFontdef behind.
        if (read)
            gFontdefs.push_back(std::move(def));
    }
}
