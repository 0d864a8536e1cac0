// Draws the program's logo, a padlock laid in teal and blue tesserae, and writes it as the colour
// JPEG of 199 x 310 pixels that resources/logo.jpg holds. Not part of the build; run it by hand
// when the logo is to change:
//
//   g++ -std=c++17 -fPIC tools/make-logo.cpp $(pkg-config --cflags --libs Qt6Gui libjpeg) -o make-logo
//   ./make-logo resources/logo.jpg
//
// The pattern comes from a generator with a fixed start, so the same source always gives the same
// picture.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>

namespace {

constexpr int kWidth = 199;
constexpr int kHeight = 310;
constexpr int kPitch = 8; // one tessera of 7 pixels and one pixel of grout
constexpr int kColumns = (kWidth + 1) / kPitch;
constexpr int kRows = (kHeight + 1) / kPitch;
constexpr double kLeft = (kWidth - (kColumns * kPitch - 1)) / 2.0;
constexpr double kTop = (kHeight - (kRows * kPitch - 1)) / 2.0;
constexpr int kJpegQuality = 92;

// A small fixed generator: std::uniform_*_distribution differ between standard libraries.
class Pattern
{
public:
    double next() // in [0, 1)
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<double>(state_ >> 11) / 9007199254740992.0;
    }
    double around(double spread) { return (next() * 2.0 - 1.0) * spread; }

private:
    std::uint64_t state_ = 0x7e55a21eULL;
};

enum class Part { Field, Frame, Body, Shackle, Keyhole };

const QPointF kCentre(kWidth / 2.0, 0);
const QRectF kBody(38, 146, kWidth - 76, 118);
constexpr double kShackleTop = 52;
constexpr double kShackleOuter = 46;
constexpr double kShackleInner = 27;

bool InShackle(const QPointF& p)
{
    const double cy = kShackleTop + kShackleOuter;
    const double dx = p.x() - kCentre.x();
    if (p.y() <= cy) {
        const double r = std::hypot(dx, p.y() - cy);
        return r <= kShackleOuter && r >= kShackleInner;
    }
    const double leg = std::abs(dx);
    return p.y() < kBody.top() && leg <= kShackleOuter && leg >= kShackleInner;
}

bool InKeyhole(const QPointF& p)
{
    const QPointF eye(kCentre.x(), kBody.top() + 42);
    if (std::hypot(p.x() - eye.x(), p.y() - eye.y()) <= 13)
        return true;
    const double depth = p.y() - eye.y();
    return depth >= 0 && depth <= 44 && std::abs(p.x() - eye.x()) <= 5 + depth * 0.12;
}

Part PartAt(int column, int row, const QPointF& centre)
{
    if (column == 0 || row == 0 || column == kColumns - 1 || row == kRows - 1)
        return Part::Frame;
    if (kBody.contains(centre))
        return InKeyhole(centre) ? Part::Keyhole : Part::Body;
    if (InShackle(centre))
        return Part::Shackle;
    return Part::Field;
}

QColor Shade(const QColor& base, double lightness)
{
    return base.lighter(static_cast<int>(100 + lightness * 100));
}

QColor TileColour(Part part, int row, Pattern& pattern)
{
    const double t = static_cast<double>(row) / (kRows - 1);
    switch (part) {
    case Part::Frame:
        return Shade(QColor(14, 58, 96), pattern.around(0.12));
    case Part::Body:
        return Shade(QColor(226, 176, 62), pattern.around(0.10));
    case Part::Shackle:
        return Shade(QColor(205, 216, 224), pattern.around(0.08));
    case Part::Keyhole:
        return Shade(QColor(12, 34, 58), pattern.around(0.10));
    case Part::Field:
        break;
    }
    // Teal at the top fading into deep blue, with a few pale tesserae scattered through.
    const QColor top(0, 128, 128);
    const QColor bottom(24, 70, 150);
    QColor field(static_cast<int>(top.red() + (bottom.red() - top.red()) * t),
        static_cast<int>(top.green() + (bottom.green() - top.green()) * t),
        static_cast<int>(top.blue() + (bottom.blue() - top.blue()) * t));
    if (pattern.next() < 0.07)
        field = field.lighter(150);
    return Shade(field, pattern.around(0.14));
}

QPolygonF Tessera(double x, double y, Pattern& pattern)
{
    const double size = kPitch - 1;
    const double wobble = 0.55;
    QPolygonF corners;
    corners << QPointF(x + pattern.around(wobble), y + pattern.around(wobble))
            << QPointF(x + size + pattern.around(wobble), y + pattern.around(wobble))
            << QPointF(x + size + pattern.around(wobble), y + size + pattern.around(wobble))
            << QPointF(x + pattern.around(wobble), y + size + pattern.around(wobble));
    return corners;
}

QImage DrawLogo()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    image.fill(QColor(9, 30, 44)); // the grout
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    Pattern pattern;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const double x = kLeft + column * kPitch;
            const double y = kTop + row * kPitch;
            const QPointF centre(x + (kPitch - 1) / 2.0, y + (kPitch - 1) / 2.0);
            painter.setBrush(TileColour(PartAt(column, row, centre), row, pattern));
            painter.drawPolygon(Tessera(x, y, pattern));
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
