#pragma once

#include <QString>

class XmlNode;

// A named layout: which objects are shown, where the window stands, how large
// it is and whether it stays on top.
class CCondition {
public:
    QString Name;
    qint32 X = 0;
    qint32 Y = 0;
    qint32 Width = 0;
    qint32 Height = 0;
    bool Sticky = false;

    void Apply() const;
};

// Reads one "conditions" section into gConditions. Reading stops at the first
// child not named exactly "entry". An "x" or "y" that is missing or not a
// number, and a size whose twips overflow, throw DefinitionError.
void LoadConditions(const XmlNode& section);

// The first condition named exactly `name`, or nullptr.
const CCondition* FindCondition(const QString& name);
// Drops FindCondition's index; CreateRegistries calls it with the list.
void ForgetConditionIndex();

// Switches always-on-top; with `updateButton` the button "sticky" follows.
void SetSticky(bool sticky, bool updateButton);
