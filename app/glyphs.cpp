#include "app/glyphs.h"

#include <QApplication>
#include <QStyle>

namespace tessarin::app {

QIcon Glyph(GlyphKind kind)
{
    QStyle* style = QApplication::style();
    switch (kind) {
    case GlyphKind::Ok:
        return style->standardIcon(QStyle::SP_DialogOkButton);
    case GlyphKind::Cancel:
        return style->standardIcon(QStyle::SP_DialogCancelButton);
    case GlyphKind::Retry:
        return style->standardIcon(QStyle::SP_BrowserReload);
    case GlyphKind::All:
        return style->standardIcon(QStyle::SP_DialogApplyButton);
    case GlyphKind::Close:
        return style->standardIcon(QStyle::SP_DialogCloseButton);
    case GlyphKind::Eye:
        return style->standardIcon(QStyle::SP_FileDialogContentsView);
    }
    return {};
}

} // namespace tessarin::app
