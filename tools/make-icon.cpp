// Draws the program's icon, the logo's padlock laid in tesserae on a rounded square, and writes it
// as a scalable SVG and as PNGs of 48, 128 and 256 pixels (resources/icons/). Not part of the
// build; run it by hand when the icon is to change, as make-logo is run for the logo:
//
//   g++ -std=c++17 -fPIC tools/make-icon.cpp $(pkg-config --cflags --libs Qt6Gui) -o make-icon
//   ./make-icon resources/icons
//
// The SVG and the PNGs are drawn from one list of tesserae, made by a generator with a fixed
// start, so the same source always gives the same pictures and every size shows the same icon.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Every shape is laid out on a square of kSide units; the PNGs scale it, the SVG keeps it.
constexpr double kSide = 256;
constexpr double kMargin = 8; // transparent border, as icon themes expect
constexpr double kCornerRadius = 44;
constexpr int kPitch = 8; // one tessera of 7 units and one unit of grout, as in the logo
constexpr int kTiles = static_cast<int>((kSide - 2 * kMargin) / kPitch);
const int kPngSizes[] = { 48, 128, 256 };

const QColor kGrout(9, 30, 44);

// The logo's padlock (tools/make-logo.cpp), scaled by 0.9 and centred on the square.
constexpr double kScale = 0.9;
constexpr double kCentreX = kSide / 2;
constexpr double kShackleTop = 33;
constexpr double kShackleOuter = 46 * kScale;
constexpr double kShackleInner = 27 * kScale;
const QRectF kBody(kCentreX - 123 * kScale / 2, kShackleTop + 94 * kScale, 123 * kScale, 118 * kScale);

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
    std::uint64_t state_ = 0x1c0a55edULL;
};

enum class Part { Field, Frame, Body, Shackle, Keyhole };

struct Tessera
{
    QPolygonF outline; // already cut to the plate's rounded edge
    QColor colour;
};

QRectF Plate()
{
    return QRectF(kMargin, kMargin, kSide - 2 * kMargin, kSide - 2 * kMargin);
}

QPainterPath PlateOutline()
{
    QPainterPath outline;
    outline.addRoundedRect(Plate(), kCornerRadius, kCornerRadius);
    return outline;
}

bool InShackle(const QPointF& p)
{
    const double cy = kShackleTop + kShackleOuter;
    const double dx = p.x() - kCentreX;
    if (p.y() <= cy) {
        const double r = std::hypot(dx, p.y() - cy);
        return r <= kShackleOuter && r >= kShackleInner;
    }
    const double leg = std::abs(dx);
    return p.y() < kBody.top() && leg <= kShackleOuter && leg >= kShackleInner;
}

bool InKeyhole(const QPointF& p)
{
    const QPointF eye(kCentreX, kBody.top() + 42 * kScale);
    if (std::hypot(p.x() - eye.x(), p.y() - eye.y()) <= 13 * kScale)
        return true;
    const double depth = p.y() - eye.y();
    return depth >= 0 && depth <= 44 * kScale && std::abs(p.x() - eye.x()) <= (5 + depth * 0.12) * kScale;
}

// The frame follows the plate's rounded edge: a tessera is frame when its centre lies outside the
// plate shrunk by one pitch.
bool InFrame(const QPointF& centre)
{
    QPainterPath inner;
    inner.addRoundedRect(
        Plate().adjusted(kPitch, kPitch, -kPitch, -kPitch), kCornerRadius - kPitch, kCornerRadius - kPitch);
    return !inner.contains(centre);
}

Part PartAt(const QPointF& centre)
{
    if (InFrame(centre))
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
    const double t = static_cast<double>(row) / (kTiles - 1);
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

QPolygonF Corners(double x, double y, Pattern& pattern)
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

// Tesserae in the plate's corners are cut to its rounded edge here, not by a clip path, so that
// every SVG renderer draws the icon alike.
QPolygonF CutToPlate(const QPolygonF& corners)
{
    const QPainterPath plate = PlateOutline();
    if (plate.contains(corners.boundingRect()))
        return corners;
    QPainterPath tile;
    tile.addPolygon(corners);
    tile.closeSubpath();
    const QList<QPolygonF> pieces = plate.intersected(tile).toFillPolygons();
    return pieces.isEmpty() ? QPolygonF() : pieces.front();
}

std::vector<Tessera> LayTesserae()
{
    std::vector<Tessera> tesserae;
    Pattern pattern;
    for (int row = 0; row < kTiles; ++row) {
        for (int column = 0; column < kTiles; ++column) {
            const double x = kMargin + column * kPitch + 0.5;
            const double y = kMargin + row * kPitch + 0.5;
            const QPointF centre(x + (kPitch - 1) / 2.0, y + (kPitch - 1) / 2.0);
            const QColor colour = TileColour(PartAt(centre), row, pattern);
            const QPolygonF outline = CutToPlate(Corners(x, y, pattern));
            if (outline.size() >= 3)
                tesserae.push_back({ outline, colour });
        }
    }
    return tesserae;
}

QImage DrawPng(const std::vector<Tessera>& tesserae, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kSide, size / kSide);
    painter.fillPath(PlateOutline(), kGrout);
    painter.setPen(Qt::NoPen);
    for (const Tessera& tessera : tesserae) {
        painter.setBrush(tessera.colour);
        painter.drawPolygon(tessera.outline);
    }
    return image;
}

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string number(text);
    while (number.back() == '0')
        number.pop_back();
    if (number.back() == '.')
        number.pop_back();
    return number;
}

std::string SvgText(const std::vector<Tessera>& tesserae)
{
    const QRectF plate = Plate();
    const std::string side = Number(kSide);
    const std::string plateRect = "x=\"" + Number(plate.x()) + "\" y=\"" + Number(plate.y()) + "\" width=\""
        + Number(plate.width()) + "\" height=\"" + Number(plate.height()) + "\" rx=\"" + Number(kCornerRadius)
        + "\"";
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""
        + side + "\" height=\"" + side + "\" viewBox=\"0 0 " + side + " " + side + "\">\n";
    svg += "<rect " + plateRect + " fill=\"" + kGrout.name().toStdString() + "\"/>\n";
    for (const Tessera& tessera : tesserae) {
        svg += "<path fill=\"" + tessera.colour.name().toStdString() + "\" d=\"M";
        for (const QPointF& corner : tessera.outline)
            svg += Number(corner.x()) + " " + Number(corner.y())
                + (&corner == &tessera.outline.back() ? "Z" : " ");
        svg += "\"/>\n";
    }
    svg += "</svg>\n";
    return svg;
}

bool WriteText(const std::string& text, const std::string& path)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    // QPainter's text-free drawing needs no display; the offscreen platform keeps it headless.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const std::string folder = argv[1];
    const std::vector<Tessera> tesserae = LayTesserae();
    const std::string svgPath = folder + "/tessarin.svg";
    if (!WriteText(SvgText(tesserae), svgPath)) {
        std::perror(svgPath.c_str());
        return 1;
    }
    for (const int size : kPngSizes) {
        const std::string pngPath = folder + "/tessarin-" + std::to_string(size) + ".png";
        if (!DrawPng(tesserae, size).save(QString::fromStdString(pngPath), "PNG", 9)) {
            std::fprintf(stderr, "%s: cannot write the PNG\n", pngPath.c_str());
            return 1;
        }
    }
    return 0;
}
