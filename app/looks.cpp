/*
 * SansFont asks for the generic sans family by name and by style hint at an exact pixel height.
 * ElidePathMiddle tries ever shorter forms of a path, keeping whole folder names as long as any
 * form fits, and cuts characters only as a last resort.
 */
#include "app/looks.h"

#include <QFontMetrics>
#include <QStringList>

namespace tessarin::app {

namespace {

const QChar kEllipsis(0x2026);

} // namespace

QFont SansFont(int pixelHeight, bool bold, bool italic)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QString ElidePathMiddle(const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString lead = absolute ? QStringLiteral("/") : QString();
    // Keep the first folder and as many of the last ones as fit, then only the last ones.
    for (int kept = parts.size() - 2; kept >= 1; --kept) {
        // For "/home/user/docs/deep/folder" (five parts) the loop tries
        // "/home/…/docs/deep/folder", then "/home/…/deep/folder", then "/home/…/folder". A path of
        // fewer than three parts skips the loop.
        const QString candidate = lead + parts.first() + QLatin1Char('/') + kEllipsis + QLatin1Char('/')
            + parts.mid(parts.size() - kept).join(QLatin1Char('/'));
        if (metrics.horizontalAdvance(candidate) <= width)
            return candidate;
    }
    // A path such as "/" splits into no parts, and last() would then have nothing to return.
    if (!parts.isEmpty()) {
        const QString lastOnly = lead + kEllipsis + QLatin1Char('/') + parts.last();
        if (metrics.horizontalAdvance(lastOnly) <= width)
            return lastOnly;
    }
    return metrics.elidedText(path, Qt::ElideMiddle, width);
}

} // namespace tessarin::app
