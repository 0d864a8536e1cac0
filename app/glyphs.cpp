#include "app/glyphs.h"

#include <QImage>
#include <QPixmap>

namespace tessarin::app {

namespace {

const char* FileStem(GlyphKind kind)
{
    switch (kind) {
    case GlyphKind::Ok:
        return "ok";
    case GlyphKind::Cancel:
        return "cancel";
    case GlyphKind::Retry:
        return "retry";
    case GlyphKind::All:
        return "all";
    case GlyphKind::Close:
        return "close";
    case GlyphKind::Eye:
        return "eye";
    }
    return "ok";
}

// The greyed form is made here rather than by the style, whose version is tinted by the
// desktop's colours and turns into a dark smudge under a dark theme on our light buttons.
QPixmap Greyed(const QImage& image)
{
    QImage grey = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const int level = 110 + qGray(line[x]) * 110 / 255;
            line[x] = qRgba(level, level, level, qAlpha(line[x]) * 3 / 4);
        }
    }
    QPixmap pixmap = QPixmap::fromImage(grey);
    pixmap.setDevicePixelRatio(image.devicePixelRatio());
    return pixmap;
}

} // namespace

QIcon Glyph(GlyphKind kind)
{
    const QString stem = QStringLiteral(":/glyphs/") + QLatin1String(FileStem(kind));
    QIcon icon;
    for (const QString& file : { stem + QStringLiteral(".png"), stem + QStringLiteral("@2x.png") }) {
        QImage image(file);
        if (image.isNull())
            continue;
        const bool doubled = file.endsWith(QLatin1String("@2x.png"));
        image.setDevicePixelRatio(doubled ? 2.0 : 1.0);
        QPixmap normal = QPixmap::fromImage(image);
        normal.setDevicePixelRatio(image.devicePixelRatio());
        icon.addPixmap(normal, QIcon::Normal);
        icon.addPixmap(Greyed(image), QIcon::Disabled);
    }
    return icon;
}

} // namespace tessarin::app
