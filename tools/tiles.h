// The tesserae the logo (make-logo.cpp) and the icon (make-icon.cpp) are laid in: the fixed
// pattern generator, the padlock's parts, the colour of each part and the wobbling outline of one
// tessera. Both pictures draw from here, so that the icon stays the logo's padlock.
#pragma once

#include <QColor>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <cmath>
#include <cstdint>

namespace tiles {

// One tessera of kPitch - 1 units and one unit of grout.
constexpr int kPitch = 8;

// A small fixed generator: std::uniform_*_distribution differ between standard libraries.
class Pattern
{
public:
    explicit Pattern(std::uint64_t seed)
        : state_(seed)
    {
    }
    double next() // in [0, 1)
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<double>(state_ >> 11) / 9007199254740992.0;
    }
    double around(double spread) { return (next() * 2.0 - 1.0) * spread; }

private:
    std::uint64_t state_;
};

enum class Part { Field, Frame, Body, Shackle, Keyhole };

// The padlock, measured at the logo's size and drawn at scale times it.
struct Padlock
{
    double centreX;
    double shackleTop;
    double shackleOuter;
    double shackleInner;
    QRectF body;
    double scale;

    bool inShackle(const QPointF& p) const
    {
        const double cy = shackleTop + shackleOuter;
        const double dx = p.x() - centreX;
        if (p.y() <= cy) {
            const double r = std::hypot(dx, p.y() - cy);
            return r <= shackleOuter && r >= shackleInner;
        }
        const double leg = std::abs(dx);
        return p.y() < body.top() && leg <= shackleOuter && leg >= shackleInner;
    }

    bool inKeyhole(const QPointF& p) const
    {
        const QPointF eye(centreX, body.top() + 42 * scale);
        if (std::hypot(p.x() - eye.x(), p.y() - eye.y()) <= 13 * scale)
            return true;
        const double depth = p.y() - eye.y();
        return depth >= 0 && depth <= 44 * scale && std::abs(p.x() - eye.x()) <= (5 + depth * 0.12) * scale;
    }

    // The part a tessera centred there belongs to, the picture's frame left to the caller.
    Part partAt(const QPointF& centre) const
    {
        if (body.contains(centre))
            return inKeyhole(centre) ? Part::Keyhole : Part::Body;
        if (inShackle(centre))
            return Part::Shackle;
        return Part::Field;
    }
};

inline QColor Shade(const QColor& base, double lightness)
{
    return base.lighter(static_cast<int>(100 + lightness * 100));
}

// The colour of a tessera of that part in the given row of rows.
inline QColor TileColour(Part part, int row, int rows, Pattern& pattern)
{
    const double t = static_cast<double>(row) / (rows - 1);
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

// The four corners of the tessera whose top left is (x, y), each a little off the grid.
inline QPolygonF TileCorners(double x, double y, Pattern& pattern)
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

} // namespace tiles
