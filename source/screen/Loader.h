#pragma once

class XmlNode;

// Reads "guidef.xml" from the current directory into `document`, builds the
// screen and shows the window (through gScreenHost). A missing or broken file
// throws DefinitionError.
void LoadGuiDef(XmlNode& document);
