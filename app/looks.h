// Look helpers the windows share: the font the layouts count in, and paths shortened to fit.
#pragma once

#include <QFont>
#include <QString>

class QFontMetrics;

namespace tessarin::app {

// The platform's sans-serif family at a height in pixels, the size the window layout counts in.
QFont SansFont(int pixelHeight, bool bold = false, bool italic = false);

// The path shortened to fit width pixels by putting an ellipsis in place of middle folders
// ("/home/…/deep/folder"); characters are cut only when even the last folder does not fit.
QString ElidePathMiddle(const QString& path, const QFontMetrics& metrics, int width);

} // namespace tessarin::app
