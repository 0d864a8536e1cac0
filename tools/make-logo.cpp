// Draws the program's logo, a padlock laid in teal and blue tesserae, and writes it as the colour
// JPEG of 199 x 310 pixels that resources/logo.jpg holds. Not part of the build; run it by hand
// when the logo is to change:
//
//   g++ -std=c++17 -fPIC tools/make-logo.cpp $(pkg-config --cflags --libs Qt6Gui libjpeg) -o make-logo
//   ./make-logo resources/logo.jpg
//
// The pattern comes from a generator with a fixed start, so the same source always gives the same
// picture.
#include "tiles.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <jpeglib.h>

namespace {

constexpr int kWidth = 199;
constexpr int kHeight = 310;
using tiles::kPitch; // in pixels
constexpr int kColumns = (kWidth + 1) / kPitch;
constexpr int kRows = (kHeight + 1) / kPitch;
constexpr double kLeft = (kWidth - (kColumns * kPitch - 1)) / 2.0;
constexpr double kTop = (kHeight - (kRows * kPitch - 1)) / 2.0;
constexpr int kJpegQuality = 92;

using tiles::Part;
using tiles::Pattern;

const tiles::Padlock kPadlock { kWidth / 2.0, 52, 46, 27, QRectF(38, 146, kWidth - 76, 118), 1.0 };

Part PartAt(int column, int row, const QPointF& centre)
{
    if (column == 0 || row == 0 || column == kColumns - 1 || row == kRows - 1)
        return Part::Frame;
    return kPadlock.partAt(centre);
}

QImage DrawLogo()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    image.fill(QColor(9, 30, 44)); // the grout
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    Pattern pattern(0x7e55a21eULL);
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const double x = kLeft + column * kPitch;
            const double y = kTop + row * kPitch;
            const QPointF centre(x + (kPitch - 1) / 2.0, y + (kPitch - 1) / 2.0);
            painter.setBrush(tiles::TileColour(PartAt(column, row, centre), row, kRows, pattern));
            painter.drawPolygon(tiles::TileCorners(x, y, pattern));
        }
    }
    return image;
}

bool WriteJpeg(const QImage& image, const char* path)
{
    std::FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(image.width());
    info.image_height = static_cast<JDIMENSION>(image.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kJpegQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.jpg\n", argv[0]);
        return 2;
    }
    if (!WriteJpeg(DrawLogo(), argv[1])) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
