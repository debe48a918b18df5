#pragma once

class CCondition;
class CHotkey;
class CObject;
class QString;
struct ScheduleEntry;
class XmlNode;

// Told what the loader reads, element by element, while the definitions are
// checked (overlay --check), so that the checker judges what was built from
// where it stands in the file. Start-up loads without one.
class LoadObserver {
public:
    virtual ~LoadObserver() = default;
    // A "window" section, before its elements are built.
    virtual void windowSection(const XmlNode& section) = 0;
    // An object built from an element of a "window" section; `kind` is the
    // element's kind ("line", "image", ...) or "toolbar".
    virtual void objectBuilt(const XmlNode& element, const QString& kind,
                             const CObject& object) = 0;
    // A condition read from an entry of a "conditions" section.
    virtual void conditionRead(const XmlNode& entry, const CCondition& condition) = 0;
    // A toolbar entry that is not a separator, with its action as the button
    // carries it; `hotkey` when the entry has a "key".
    virtual void buttonRead(const XmlNode& entry, const QString& action, const CHotkey* hotkey) = 0;
    // An entry of a "schedule" section that was read without error.
    virtual void scheduleEntryRead(const XmlNode& element, const ScheduleEntry& entry) {}
};

// The observer of the check in progress; nullptr at start-up.
extern LoadObserver* gLoadObserver;
