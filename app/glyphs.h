// The pictures on the buttons, drawn for this program: sharp at 1x and 2x, greyed when disabled.
#pragma once

#include <QIcon>

namespace tessarin::app {

enum class GlyphKind {
    Ok, // green check mark: Convert, the dialogs' OK
    Cancel, // red cross: Deconvert, the dialogs' Cancel
    Retry, // two curved green arrows forming a circle: Select File
    All, // double green check mark: Select Folder
    Close, // an open door: Exit
    Eye, // the code's show/mask toggle
};

QIcon Glyph(GlyphKind kind);

} // namespace tessarin::app
