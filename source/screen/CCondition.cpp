#include "CCondition.h"

#include "CObject.h"
#include "Elements.h"
#include "MBase.h"
#include "Numbers.h"
#include "Registries.h"
#include "ScreenEvents.h"
#include "ScreenHost.h"
#include "Toolbars.h"
#include "Values.h"
#include "XmlNode.h"

namespace {

qint32 strictCoordinate(const XmlNode& entry, const char* name, double twipsPerPixel) {
    const QString text = entry.GetAttribute(QString::fromLatin1(name));
    double pixels = 0;
    if (!StrictNumber(text, &pixels)) {
        FailAt(entry, text.isEmpty()
                          ? QStringLiteral("the condition has no \"%1\"").arg(name)
                          : QStringLiteral("\"%1\" is not a number: \"%2\"").arg(name, text));
    }
    return RoundToInt32(pixels * twipsPerPixel);
}

}  // namespace

void LoadConditions(const XmlNode& section) {
    const int count = section.ChildCount();
    for (int i = 0; i < count; ++i) {
        const XmlNode entry = section.ChildAt(i);
        if (entry.ElementName() != QLatin1String("entry"))
            break;
        auto condition = std::make_unique<CCondition>();
        AtElement(entry, [&] {
            condition->Name = entry.GetAttribute(QStringLiteral("name"));
            condition->X = strictCoordinate(entry, "x", double(gTwipsX));
            condition->Y = strictCoordinate(entry, "y", double(gTwipsY));
            condition->Width = GetDimension(entry.GetAttribute(QStringLiteral("w")), Horizontal, 0);
            condition->Height = GetDimension(entry.GetAttribute(QStringLiteral("h")), Vertical, 0);
        });
        if (Val(entry.GetAttribute(QStringLiteral("sticky"))) != 0)
            condition->Sticky = true;
        gConditions.push_back(std::move(condition));
    }
}

const CCondition* FindCondition(const QString& name) {
    for (const auto& c : gConditions) {
        if (c->Name == name)
            return c.get();
    }
    return nullptr;
}

void CCondition::Apply() const {
    for (const auto& object : gObjects) {
        if (object->Condition != Name && !object->Condition.isEmpty())
            object->Hide();
        else
            object->Show();
    }
    gScreenHost->SetFormPlace(X, Y, Width, Height);
    SetSticky(Sticky, true);
    PressButton(QStringLiteral("condition:") + Name, true);
    gCurrentCondition = Name;
    emit ScreenEvents::instance()->conditionApplied(Name);
}

void SetSticky(bool sticky, bool updateButton) {
    gSticky = sticky;
    if (updateButton)
        PressButton(QStringLiteral("sticky"), sticky);
    gScreenHost->SetTopmost(sticky);
}
