/*
 * Builds the screen objects of the window section. LoadWindowElems walks its children: a toolbar
 * goes to BuildToolbar, and an "elem" goes to a builder chosen by its "type". A builder takes a
 * control from gScreenHost, places it from the attributes and appends a CObject holding that
 * control to gObjects. Helpers for messages, picture paths, unique names and off-screen moves are
 * shared with the other loaders.
 */
#include "Elements.h"

#include "CObject.h"
#include "Control.h"
#include "Diagnostics.h"
#include "Errors.h"
#include "LoadObserver.h"
#include "MBase.h"
#include "Numbers.h"
#include "Registries.h"
#include "ScreenHost.h"
#include "Toolbars.h"
#include "Values.h"
#include "XmlNode.h"

#include <QFileInfo>
#include <QImageReader>

namespace {

// Incremented before use, so the first name after a reset is TEMP_ELEM_1.
qint64 gElemCounter = 0;

// The kinds of "elem", as the checker suggests them.
const QStringList kKinds = {"line",    "frame",   "image",    "clock",
                            "browser", "textbox", "playlist", "wmp"};

QString attr(const XmlNode& e, const char* name) {
    return e.GetAttribute(QString::fromLatin1(name));
}

// A place read as the lenient number of its attribute, in pixels; refused
// beyond what a window can have.
double position(const XmlNode& e, const char* name) {
    // Callers multiply the result by gTwipsX or gTwipsY to get twips.
    return WindowPixels(QString::fromLatin1(name), Val(attr(e, name)));
}

// GetDimension of an attribute, refused beyond what a window can have.
qint32 dimension(const XmlNode& e, const char* name, int axis, qint32 origin) {
    return WindowDimension(QString::fromLatin1(name), attr(e, name), axis, origin);
}

// Type names compare case-sensitively; an unknown type returns LblTime with *ok false, so callers
// must test ok before using the result.
ScreenHost::Fixed fixedOf(const QString& type, bool* ok) {
    *ok = true;
    if (type == QLatin1String("clock"))
        return ScreenHost::LblTime;
    if (type == QLatin1String("browser"))
        return ScreenHost::Browser;
    if (type == QLatin1String("textbox"))
        return ScreenHost::Textbox;
    if (type == QLatin1String("playlist"))
        return ScreenHost::Playlist;
    if (type == QLatin1String("wmp"))
        return ScreenHost::Wmp;
    *ok = false;
    return ScreenHost::LblTime;
}

void buildLine(const XmlNode& e) {
    LineControl* line = gScreenHost->AddLine(UniqueElemName());
    auto object = std::make_unique<CObject>();
    object->h = line;
    object->Condition = attr(e, "condition");
    // X keeps its fractional twips, while Y is rounded to an integer.
    object->X = position(e, "x") * double(gTwipsX);
    object->Y = RoundToInt32(position(e, "y") * double(gTwipsY));
    object->IsLine = true;
    // w="1" makes a vertical line whose end keeps the start x and takes "h" as its y. When both w
    // and h are 1, w wins.
    if (Val(attr(e, "w")) == 1) {
        line->SetEnd(object->X, dimension(e, "h", Vertical, 0));
    } else if (Val(attr(e, "h")) == 1) {
        line->SetEnd(dimension(e, "w", Horizontal, 0), object->Y);
    } else if (Checking()) {
        Warn(e, QStringLiteral("neither \"w\" nor \"h\" is 1, so the line has no end point "
                               "(w=\"1\" makes it vertical, h=\"1\" horizontal)"));
    }
    line->SetBorderColor(ParseColor(attr(e, "color")));
    line->SetVisible(true);
    gObjects.push_back(std::move(object));
}

void buildFrame(const XmlNode& e) {
    ShapeControl* shape = gScreenHost->AddShape(UniqueElemName());
    auto object = std::make_unique<CObject>();
    PlaceElem(*object, shape, e);
    shape->SetBorderColor(ParseColor(attr(e, "color")));
    shape->SetVisible(true);
    gObjects.push_back(std::move(object));
}

void buildImage(const XmlNode& e) {
    const QString path = ImagePath(attr(e, "src"));
    const QFileInfo info(path);
    // Tested before any control is made, so an empty file uses up no unique name.
    if (info.isFile() && info.size() == 0) {
        // An empty file is skipped without a name.
        if (Checking())
            Skip(e, QStringLiteral("the picture file %1 is empty: the element is skipped")
                        .arg(Excerpt(path)));
        return;
    }

    PictureBox* box = gScreenHost->AddPictureBox(UniqueElemName());
    auto object = std::make_unique<CObject>();
    object->h = box;
    QImage image;
    const QString problem = ReadPicture(path, &image);
    // ReadPicture returns an empty text on success; any other text throws DefinitionError.
    if (!problem.isEmpty())
        FailAt(e, problem);
    const QPixmap picture = QPixmap::fromImage(image);
    if (picture.width() < 1 || picture.height() < 1) {
        if (Checking())
            Skip(e, QStringLiteral("the picture %1 has no area: the element is skipped")
                        .arg(Excerpt(path)));
        return;
    }

    object->Condition = attr(e, "condition");
    object->X = dimension(e, "x", Horizontal, 0);
    object->Y = dimension(e, "y", Vertical, 0);
    // The size is read with the element's own x and y as origin.
    const qint32 w = dimension(e, "w", Horizontal, qint32(object->X));
    const qint32 h = dimension(e, "h", Vertical, object->Y);

    // Natural size: a 200 by 100 pixel picture at 15 twips a pixel becomes 3000 by 1500 twips.
    if (w == 0 && h == 0) {
        // The picture's natural size: one picture pixel on one screen pixel.
        box->SetPicture(picture);
        box->SetWidth(RoundHalfEven(picture.width() * double(gTwipsX)));
        box->SetHeight(RoundHalfEven(picture.height() * double(gTwipsY)));
    } else if (box->Width() > w || box->Height() > h) {
        box->SetWidth(w);
        box->SetHeight(h);
        box->SetPicture(picture);
        TilePicture(box);
    } else {
        box->SetWidth(w);
        box->SetHeight(h);
        box->SetPicture(picture);
    }
    // Images are raised, so the last one built lies above the earlier ones.
    box->ZOrder();
    box->SetVisible(true);
    gObjects.push_back(std::move(object));
}

void buildFixed(const XmlNode& e, ScreenHost::Fixed which) {
    // Fixed controls already exist in the host; here they are only placed and coloured, and their
    // visibility is left alone.
    Control* control = gScreenHost->FixedControl(which);
    auto object = std::make_unique<CObject>();
    PlaceElem(*object, control, e);
    switch (which) {
        case ScreenHost::LblTime:
            object->Fontdef = attr(e, "font");
            control->SetForeColor(ParseColor(attr(e, "color")));
            break;
        case ScreenHost::Textbox:
        case ScreenHost::Playlist:
            object->Fontdef = attr(e, "font");
            control->SetForeColor(ParseColor(attr(e, "color")));
            control->SetBackColor(ParseColor(attr(e, "bgcolor")));
            break;
        // Browser and Wmp get only their place and size.
        default:
            break;
    }
    gObjects.push_back(std::move(object));
}

}  // namespace

QString StopsReading(const char* section, const XmlNode& element, int ignored,
                     const char* expected) {
    const QString name = element.ElementName();
    QString text =
        QStringLiteral("%1 stops reading at <%2>: ").arg(QLatin1String(section), Excerpt(name));
    // `ignored` counts the element itself: 4 gives "it and the 3 elements after it are ignored".
    if (ignored > 2)
        text += QStringLiteral("it and the %1 elements after it are ignored").arg(ignored - 1);
    else if (ignored == 2)
        text += QStringLiteral("it and the element after it are ignored");
    else
        text += QStringLiteral("it is ignored");
    return text + DidYouMean(name, {QString::fromLatin1(expected)});
}

void FailAt(const XmlNode& element, const QString& problem) {
    throw DefinitionError(element.FileName(), element.Line(), element.Column(), element.Describe(),
                          problem);
}

QString ImagePath(const QString& name) {
    QString relative = name;
    // Backslashes become slashes, so "a\b.png" becomes "images/a/b.png", a path relative to the
    // current directory.
    relative.replace(u'\\', u'/');
    return QStringLiteral("images/") + relative;
}

QString ReadPicture(const QString& path, QImage* picture) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return QStringLiteral("the picture file %1 does not exist").arg(Excerpt(path));
    QImageReader reader(path);
    *picture = reader.read();
    // A null image means the reader failed; its error text goes into the message.
    if (picture->isNull())
        return QStringLiteral("the file %1 is not a picture (%2)")
            .arg(Excerpt(path), reader.errorString());
    return QString();
}

QString UniqueElemName() {
    return QStringLiteral("TEMP_ELEM_%1").arg(++gElemCounter);
}

void ResetUniqueElemNames() {
    gElemCounter = 0;
}

void MoveOffScreen(Control* control) {
    if (control && gScreenHost)
        control->MoveOffScreen(gScreenHost->FormWidth() + 9999);
}

void PlaceElem(CObject& object, Control* control, const XmlNode& e) {
    object.h = control;
    object.Condition = attr(e, "condition");
    object.X = position(e, "x") * double(gTwipsX);
    // As in buildLine, X stays fractional and Y is rounded; the rounded X is the origin for "w".
    object.Y = RoundToInt32(position(e, "y") * double(gTwipsY));
    control->SetWidth(dimension(e, "w", Horizontal, RoundToInt32(object.X)));
    control->SetHeight(dimension(e, "h", Vertical, object.Y));
}

void LoadWindowElems(const XmlNode& section) {
    const int count = section.ChildCount();
    for (int i = 0; i < count; ++i) {
        const XmlNode child = section.ChildAt(i);
        // Element names compare case-insensitively, while "type" values in fixedOf and below
        // compare exactly.
        const QString name = child.ElementName().toLower();
        // The observer hears of an object only when this child added one to gObjects, and it is
        // given the last one.
        const size_t built = gObjects.size();
        QString kind;
        if (name == QLatin1String("toolbar")) {
            kind = name;
            Checked(child, [&] { AtElement(child, [&] { BuildToolbar(child); }); });
        } else if (name == QLatin1String("elem")) {
            kind = attr(child, "type");
            Checked(child, [&] {
                AtElement(child, [&] {
                    bool fixed = false;
                    const ScreenHost::Fixed which = fixedOf(kind, &fixed);
                    if (kind == QLatin1String("line"))
                        buildLine(child);
                    else if (kind == QLatin1String("frame"))
                        buildFrame(child);
                    else if (kind == QLatin1String("image"))
                        buildImage(child);
                    else if (fixed)
                        buildFixed(child, which);
                    else if (Checking())
                        Skip(child,
                             kind.isEmpty()
                                 ? QStringLiteral("the element has no \"type\": it is not built")
                                 : QStringLiteral("unknown type \"%1\": the element is not built%2")
                                       .arg(Excerpt(kind), DidYouMean(kind, kKinds)));
                });
            });
        } else if (Checking()) {
            // Unknown elements are reported only while checking; otherwise they are passed over
            // without a word.
            Skip(child,
                 QStringLiteral("unknown element <%1> in <window>: it is not read%2")
                     .arg(Excerpt(child.ElementName()), DidYouMean(name, {"elem", "toolbar"})));
        }
        if (gLoadObserver && gObjects.size() > built)
            gLoadObserver->objectBuilt(child, kind, *gObjects.back());
    }
}
