// The help text and the about panel's link.
#pragma once

#include <QFont>
#include <QString>

class QTextEdit;

namespace tessarin::app {

// The 18 lines of the help text, joined by '\n'.
QString HelpText();
// Loads the help text into the box and gives its six ranges their colour and style; leaves the
// caret at 0 with nothing selected.
void FormatHelpText(QTextEdit* box);
// The platform's sans is wider than the font the help was written for: a narrow sans at the
// base font's pixel height, or failing one the base font drawn narrower, so that each of the 18
// lines fits `width` pixels on one line.
QFont HelpFont(const QFont& base, int width);
// The host name of the home page, which is also the link label's caption.
QString HomePageHost();
// "http://" + caption, cut to 255 characters.
QString HomePageAddress(const QString& caption);

} // namespace tessarin::app
