// One fixed light palette for every window of the program, so its colours (a white window, black
// text, the blue and teal labels, the coloured help text) read the same on any desktop theme.
#pragma once

#include <QPalette>

namespace tessarin::app {

// Every role in every colour group, light: text and its background differ by at least 4.5:1.
QPalette LightPalette();

// Gives a window and all its controls the light palette; the window's own background is white
// when `whiteBackground` (the main window), else the button face (the folder dialog).
void UseLightPalette(QWidget* window, bool whiteBackground);

} // namespace tessarin::app
