// The help box: the shared help text with its styled ranges applied to a QTextEdit, and the font
// that keeps each of its lines on one line.
#pragma once

#include <QFont>

class QTextEdit;

namespace tessarin::app {

// Loads the help text into the box and gives its six ranges their colour and style; leaves the
// caret at 0 with nothing selected.
void FormatHelpText(QTextEdit* box);
// The platform's sans is wider than the font the help was written for: a narrow sans at the
// base font's pixel height, or failing one the base font drawn narrower, so that each of the 18
// lines fits `width` pixels on one line.
QFont HelpFont(const QFont& base, int width);

} // namespace tessarin::app
