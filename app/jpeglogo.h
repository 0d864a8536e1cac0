// The logo picture, decoded with libjpeg.
#pragma once

#include <QByteArray>
#include <QImage>

namespace tessarin::app {

// Decodes a JPEG held in memory; an empty image when the data is damaged or not a JPEG.
QImage DecodeJpeg(const QByteArray& data);
// The program's logo (199 x 310), compiled into the program.
QImage LogoImage();

} // namespace tessarin::app
