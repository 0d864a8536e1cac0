// Draws the program's icon, the logo's padlock laid in tesserae on a rounded square, and writes it
// as a scalable SVG and as PNGs of 48, 128 and 256 pixels (resources/icons/). Not part of the
// build; run it by hand when the icon is to change, as make-logo is run for the logo:
//
//   g++ -std=c++17 -fPIC tools/make-icon.cpp $(pkg-config --cflags --libs Qt6Gui) -o make-icon
//   ./make-icon resources/icons
//
// The SVG and the PNGs are drawn from one list of tesserae, made by a generator with a fixed
// start, so the same source always gives the same pictures and every size shows the same icon.
#include "tiles.h"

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
using tiles::kPitch; // in units, as the logo is in pixels
constexpr int kTiles = static_cast<int>((kSide - 2 * kMargin) / kPitch);
const int kPngSizes[] = { 48, 128, 256 };

const QColor kGrout(9, 30, 44);

// The logo's padlock (tools/make-logo.cpp), scaled by 0.9 and centred on the square.
constexpr double kScale = 0.9;
constexpr double kShackleTop = 33;
const tiles::Padlock kPadlock { kSide / 2, kShackleTop, 46 * kScale, 27 * kScale,
    QRectF(kSide / 2 - 123 * kScale / 2, kShackleTop + 94 * kScale, 123 * kScale, 118 * kScale), kScale };

using tiles::Part;
using tiles::Pattern;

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
    return InFrame(centre) ? Part::Frame : kPadlock.partAt(centre);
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
    Pattern pattern(0x1c0a55edULL);
    for (int row = 0; row < kTiles; ++row) {
        for (int column = 0; column < kTiles; ++column) {
            const double x = kMargin + column * kPitch + 0.5;
            const double y = kMargin + row * kPitch + 0.5;
            const QPointF centre(x + (kPitch - 1) / 2.0, y + (kPitch - 1) / 2.0);
            const QColor colour = tiles::TileColour(PartAt(centre), row, kTiles, pattern);
            const QPolygonF outline = CutToPlate(tiles::TileCorners(x, y, pattern));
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
