#pragma once

#include <QString>

class CObject;
class QImage;
class Control;
class XmlNode;

// Builds the display elements of one "window" section into gObjects.
void LoadWindowElems(const XmlNode& section);

// The common placement of an element: condition, X, Y, and the control's
// width and height ("*" and negative sizes reach to the work area's edge).
void PlaceElem(CObject& object, Control* control, const XmlNode& element);

// "TEMP_ELEM_1", "TEMP_ELEM_2", ...: the names of controls made at run time.
QString UniqueElemName();
void ResetUniqueElemNames();  // for tests: the next name is TEMP_ELEM_1 again

// The path of a picture file of the "images" folder; "\\" and "/" both
// separate folders in the name.
QString ImagePath(const QString& name);

// Reads a picture file. Returns the empty text when it could be read,
// otherwise the problem, naming the file.
QString ReadPicture(const QString& path, QImage* picture);

// Moves a control out of sight: beyond the window's current width.
void MoveOffScreen(Control* control);

// Runs `f` and turns a value overflow into a DefinitionError at the element.
template <typename F>
auto AtElement(const XmlNode& element, F&& f) -> decltype(f());

// The checker's warning where a section stops reading at an element of
// another name: that element and the `ignored` - 1 after it are ignored.
QString StopsReading(const char* section, const XmlNode& element, int ignored,
                     const char* expected);

// The message for a fault at an element.
[[noreturn]] void FailAt(const XmlNode& element, const QString& problem);

#include "Errors.h"
#include "XmlNode.h"

template <typename F>
auto AtElement(const XmlNode& element, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const ValueOverflow& e) {
        FailAt(element, e.message());
    }
}
