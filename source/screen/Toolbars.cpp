/*
 * Builds toolbars from the definition and answers questions about their buttons. BuildToolbar
 * takes the host's next ready toolbar, seats it in a new picture box placed like any element,
 * fills it from its child entries and registers it. Each entry that is not a separator leaves a
 * CButtonEntry in gButtons; the loader later adds its picture to the shared ImageList through Load
 * and binds it through Apply. Button state lives in QAction properties and data, and FindButton
 * keeps a lazily built index over gToolbars for lookups by action.
 */
#include "Toolbars.h"

#include "ActionWords.h"
#include "CHotkey.h"
#include "CObject.h"
#include "Control.h"
#include "Diagnostics.h"
#include "Elements.h"
#include "Errors.h"
#include "LoadObserver.h"
#include "MBase.h"
#include "Numbers.h"
#include "Registries.h"
#include "ScreenHost.h"
#include "XmlNode.h"

#include <QActionGroup>
#include <QHash>
#include <QImage>
#include <QToolBar>

namespace {
// Dynamic property names under which each button keeps its style, its pressed state and its image
// index.
const char kStyle[] = "overlayStyle";
const char kPressed[] = "overlayPressed";
const char kImage[] = "overlayImage";
constexpr int kToolbarHeight = 26;  // pixels
}  // namespace

void ImageList::Add(int index, const QPixmap& picture) {
    // The index is clamped into 1..Count()+1. With 3 pictures, Add(0, p) inserts at the front and
    // Add(9, p) appends as index 4.
    const int at = std::clamp(index - 1, 0, Count());
    m_pictures.insert(at, picture);
}

QPixmap ImageList::At(int index) const {
    if (index < 1 || index > Count())
        return QPixmap();
    return m_pictures.at(index - 1);
}

ButtonStyle ButtonStyleOf(const QAction* button) {
    return ButtonStyle(button->property(kStyle).toInt());
}

QString ButtonAction(const QAction* button) {
    return button->data().toString();
}

bool ButtonPressed(const QAction* button) {
    // A checkable button reports its checked state, and a push button reports the kept property,
    // so every button can be asked alike.
    if (button->isCheckable())
        return button->isChecked();
    return button->property(kPressed).toBool();
}

void SetButtonPressed(QAction* button, bool pressed) {
    if (!button)
        return;
    // A push button has no pressed look of its own; its state is still kept.
    button->setProperty(kPressed, pressed);
    if (button->isCheckable()) {
        QActionGroup* group = button->actionGroup();
        if (group && !pressed && button->isChecked()) {
            // An exclusive group keeps one button down; releasing it by the
            // program releases the whole group.
            group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
            button->setChecked(false);
            group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
        } else {
            button->setChecked(pressed);
        }
    }
}

int ButtonImage(const QAction* button) {
    return button->property(kImage).toInt();
}

void CButtonEntry::Load() {
    // The index is fixed before the file is read: one past the current end, so successful loads
    // append in Load order.
    m_imageIndex = gScreenHost->Images()->Count() + 1;
    QString problem;
    QImage picture;
    if (Image.isEmpty())
        problem = QStringLiteral("the button has no \"image\"");
    else
        problem = ReadPicture(ImagePath(Image), &picture);
    // Load has no element at hand, so the error carries the place recorded when the entry was
    // read.
    if (!problem.isEmpty())
        throw DefinitionError(m_file, m_line, m_column, m_element, problem);
    gScreenHost->Images()->Add(m_imageIndex, QPixmap::fromImage(picture));
}

void CButtonEntry::Apply() {
    // An entry without a button is left alone.
    if (!Button)
        return;
    Button->setProperty(kImage, m_imageIndex);
    Button->setIcon(QIcon(gScreenHost->Images()->At(m_imageIndex)));
}

void BuildToolbar(const XmlNode& element) {
    QToolBar* toolbar = gScreenHost->ToolbarAt(gToolbarCounter);
    if (!toolbar) {
        // ToolbarAt returns nullptr past the host's last ready toolbar.
        FailAt(element, QStringLiteral("too many toolbars: a screen has at most ten"));
    }
    PictureBox* host = gScreenHost->AddPictureBox(UniqueElemName());
    toolbar->setParent(host->widget());
    auto object = std::make_unique<CObject>();
    PlaceElem(*object, host, element);
    // The toolbar index advances only once the box has been placed.
    ++gToolbarCounter;

    // The toolbar sits one pixel down in its box and is one pixel wider.
    const int width = std::max(0, TwipsToPixelsX(host->Width() + double(gTwipsX)));
    toolbar->setGeometry(0, 1, width, kToolbarHeight);
    toolbar->setFixedHeight(kToolbarHeight);
    toolbar->show();
    // The box's height comes from the toolbar, its 26 pixels in twips plus gTwipsY, replacing the
    // height PlaceElem gave it.
    host->SetHeight(PixelsToTwipsY(toolbar->height()) + gTwipsY);

    LoadToolbarEntries(toolbar, element);
    FlattenToolbar(toolbar);
    host->SetVisible(true);
    // The toolbar is registered only with all its buttons in place, which FindButton's incremental
    // index relies on.
    gToolbars.append(toolbar);
    gObjects.push_back(std::move(object));
}

void LoadToolbarEntries(QToolBar* toolbar, const XmlNode& element) {
    QActionGroup* group = nullptr;  // the group that consecutive group buttons share
    const int count = element.ChildCount();
    for (int i = 0; i < count; ++i) {
        XmlNode child = element.ChildAt(i);
        // Every child becomes an action of the toolbar before its kind is examined, so an unknown
        // element still takes its place as a push button.
        auto* button = new QAction(toolbar);
        toolbar->addAction(button);
        const QString name = child.ElementName().toLower();
        child.SetElementName(name);
        if (name == QLatin1String("separator")) {
            button->setSeparator(true);
            button->setProperty(kStyle, StyleSeparator);
            // A separator ends a run of group buttons, so group buttons on either side of it form
            // separate exclusive groups.
            group = nullptr;
            if (Checking() && child.HasAttributes())
                Skip(child, QStringLiteral("a separator's attributes are not read"));
            continue;
        }
        const bool toggles =
            name == QLatin1String("groupbutton") || name == QLatin1String("togglebutton");
        if (Checking() && !toggles && name != QLatin1String("button")) {
            Warn(child, QStringLiteral("unknown toolbar entry <%1>: it is made a push button%2")
                            .arg(Excerpt(name), DidYouMean(name, {"button", "groupbutton",
                                                                  "togglebutton", "separator"})));
        }
        auto entry = std::make_unique<CButtonEntry>();
        entry->Button = button;
        // The normalized action is the text that FindButton, the hotkey and the observer all see.
        button->setData(NormalizedAction(child.GetAttribute(QStringLiteral("action"))));
        button->setToolTip(child.GetAttribute(QStringLiteral("hint")));
        // The hint serves as both tooltip and text.
        button->setText(child.GetAttribute(QStringLiteral("hint")));
        entry->Image = child.GetAttribute(QStringLiteral("image"));
        // The entry's place is kept for Load's error.
        entry->m_file = child.FileName();
        entry->m_line = child.Line();
        entry->m_column = child.Column();
        entry->m_element = child.Describe();
        gButtons.push_back(std::move(entry));

        const QString key = child.GetAttribute(QStringLiteral("key"));
        const CHotkey* made = nullptr;
        // A "key" makes a hotkey carrying the button's action; otherwise the observer gets
        // nullptr.
        if (!key.isEmpty()) {
            auto hotkey = std::make_unique<CHotkey>();
            hotkey->SetKey(key);
            hotkey->Action = ButtonAction(button);
            made = hotkey.get();
            gHotkeys.push_back(std::move(hotkey));
        }
        if (gLoadObserver)
            gLoadObserver->buttonRead(child, ButtonAction(button), made);

        // "pressed" is read on group and toggle buttons only.
        const bool pressed = toggles && Val(child.GetAttribute(QStringLiteral("pressed"))) != 0;
        if (Checking() && !toggles && !child.GetAttribute(QStringLiteral("pressed")).isEmpty()) {
            Warn(child, QStringLiteral("\"pressed\" is read on <groupbutton> and <togglebutton> "
                                       "only: this button starts released"));
        }
        if (name == QLatin1String("groupbutton")) {
            button->setProperty(kStyle, StyleGroup);
            button->setCheckable(true);
            // Consecutive group buttons share one exclusive group. Any other entry clears `group`,
            // so the next group button starts a new group.
            if (!group) {
                group = new QActionGroup(toolbar);
                group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
            }
            group->addAction(button);
        } else {
            group = nullptr;
            if (name == QLatin1String("togglebutton")) {
                button->setProperty(kStyle, StyleCheck);
                button->setCheckable(true);
            } else {
                button->setProperty(kStyle, StyleDefault);
            }
        }
        // A button pressed at start is set down, and its action is queued for the loader to
        // execute once all buttons have their pictures.
        if (pressed) {
            SetButtonPressed(button, true);
            gStartActions.append(ButtonAction(button));
        }
    }
}

void FlattenToolbar(QToolBar* toolbar) {
    // Flat buttons already; no handle, no docking, no pulling to an edge.
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setAllowedAreas(Qt::NoToolBarArea);
    toolbar->setStyleSheet(QStringLiteral("QToolBar { border: none; }"));
}

namespace {

// The first button of each action over the toolbars of gToolbars, in their
// order: a lookup costs the same for any number of buttons. A toolbar has all
// its buttons when it is registered, so the index follows appends to
// gToolbars by itself; CreateRegistries forgets it with the list.
QHash<QString, QAction*> gFirstOfAction;
// How many toolbars of gToolbars have been indexed so far.
qsizetype gIndexedToolbars = 0;

}  // namespace

void ForgetButtonIndex() {
    gFirstOfAction.clear();
    gIndexedToolbars = 0;
}

QAction* FindButton(const QString& text) {
    // If gToolbars shrank without ForgetButtonIndex, the index is rebuilt from the start.
    if (gIndexedToolbars > gToolbars.size())
        ForgetButtonIndex();
    // Only toolbars appended since the last lookup are scanned. Because insertion happens only
    // when the action is absent, the first button in toolbar order wins: with "play" on toolbars 0
    // and 1, toolbar 0's button is returned.
    for (; gIndexedToolbars < gToolbars.size(); ++gIndexedToolbars) {
        // Separators are buttons too; their action is the empty text.
        const QList<QAction*> buttons = gToolbars.at(gIndexedToolbars)->actions();
        for (QAction* button : buttons) {
            const QString action = ButtonAction(button);
            if (!gFirstOfAction.contains(action))
                gFirstOfAction.insert(action, button);
        }
    }
    // Separators are indexed under the empty text, so a lookup of "" can return a separator.
    return gFirstOfAction.value(text, nullptr);
}

void PressButton(const QString& action, bool pressed) {
    // For an unknown action FindButton gives nullptr, and SetButtonPressed then does nothing.
    SetButtonPressed(FindButton(action), pressed);
}
