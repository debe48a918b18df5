#pragma once

class XmlNode;

// Reads one "schedule" section into gSchedule, its "entry" children in file
// order. A bad time, day, date or date range, or an entry without an action,
// throws DefinitionError at the entry.
void LoadSchedule(const XmlNode& section);
