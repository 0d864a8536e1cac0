/*
 * Builds one palette with every colour role set in the Active, Inactive and Disabled groups, and
 * applies it to a window. SetGroup writes all roles of a single group. LightPalette calls it three
 * times: Active and Inactive get the same colours, so a window that loses focus keeps its look.
 * Disabled shows greyed text, the face as the entry background and a greyed selection.
 * UseLightPalette starts from that palette, may whiten the Window role, and makes the window paint
 * its own background.
 */
#include "app/lightpalette.h"

#include <QWidget>

namespace tessarin::app {

namespace {

// The face is light enough that the panel's teal labels (0, 128, 128) keep a 4.5:1 contrast.
const QColor kFace(0xFA, 0xFA, 0xFA);
const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kBlack(0x00, 0x00, 0x00);
// Greyed text that still reads at 4.5:1 on white and on the face.
const QColor kGreyedText(0x6E, 0x6E, 0x6E);
const QColor kHighlight(0x00, 0x60, 0xC0);

// Only the text, base and highlight colours differ between groups. The window, button and frame
// shades and the tooltip colours are the same in all three, and the text colour serves WindowText,
// Text and ButtonText alike.
void SetGroup(QPalette& palette, QPalette::ColorGroup group, const QColor& text, const QColor& base,
    const QColor& highlight)
{
    palette.setColor(group, QPalette::Window, kFace);
    palette.setColor(group, QPalette::WindowText, text);
    palette.setColor(group, QPalette::Base, base);
    palette.setColor(group, QPalette::AlternateBase, QColor(0xF0, 0xF0, 0xF0));
    palette.setColor(group, QPalette::Text, text);
    palette.setColor(group, QPalette::PlaceholderText, kGreyedText);
    palette.setColor(group, QPalette::Button, kFace);
    palette.setColor(group, QPalette::ButtonText, text);
    palette.setColor(group, QPalette::BrightText, kWhite);
    palette.setColor(group, QPalette::Light, kWhite);
    palette.setColor(group, QPalette::Midlight, QColor(0xE3, 0xE3, 0xE3));
    palette.setColor(group, QPalette::Mid, QColor(0xB4, 0xB4, 0xB4));
    palette.setColor(group, QPalette::Dark, QColor(0xA0, 0xA0, 0xA0));
    palette.setColor(group, QPalette::Shadow, QColor(0x69, 0x69, 0x69));
    palette.setColor(group, QPalette::Highlight, highlight);
    palette.setColor(group, QPalette::HighlightedText, kWhite);
    palette.setColor(group, QPalette::Link, QColor(0x00, 0x00, 0xFF));
    palette.setColor(group, QPalette::LinkVisited, QColor(0x80, 0x00, 0x80));
    palette.setColor(group, QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
    palette.setColor(group, QPalette::ToolTipText, kBlack);
    palette.setColor(group, QPalette::NoRole, kFace);
}

} // namespace

QPalette LightPalette()
{
    QPalette palette;
    SetGroup(palette, QPalette::Active, kBlack, kWhite, kHighlight);
    SetGroup(palette, QPalette::Inactive, kBlack, kWhite, kHighlight);
    SetGroup(palette, QPalette::Disabled, kGreyedText, kFace, kGreyedText);
    return palette;
}

void UseLightPalette(QWidget* window, bool whiteBackground)
{
    QPalette palette = LightPalette();
    // Only the Window role turns white; Button and NoRole keep the face, so the buttons stay
    // face-coloured on the white window.
    if (whiteBackground) {
        for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
            palette.setColor(group, QPalette::Window, kWhite);
    }
    window->setPalette(palette);
    // The widget fills its own background with the palette's Window colour instead of leaving it
    // to the style.
    window->setAutoFillBackground(true);
}

} // namespace tessarin::app
