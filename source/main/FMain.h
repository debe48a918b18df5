#pragma once

// Loading the main window. Until the screen exists, loading builds nothing.
void LoadFMain();
