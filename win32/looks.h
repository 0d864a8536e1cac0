// What every window of the program draws with: the fixed light colours, fonts at a monitor's DPI,
// pictures decoded from the program's own resources, the glyphs of the command buttons and the
// "?" toggle that never takes the focus.
#pragma once

#include "win32/winapi.h"

#include <string>

namespace tessarin::win32 {

// Fixed colours, whatever the desktop's theme: the program was drawn light.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kButtonFace = RGB(240, 240, 240);
constexpr COLORREF kWindowText = RGB(0, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kTeal = RGB(0, 128, 128);
constexpr COLORREF kGreen = RGB(0, 128, 0);

HBRUSH WhiteBrush();
HBRUSH ButtonFaceBrush();

// Registers a window class of the program: the arrow cursor, with the background brush and icon
// given (none: the window paints all of itself). Registering a class twice changes nothing.
void RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc, HBRUSH background = nullptr,
    HICON icon = nullptr, UINT style = 0);

// A pixel count drawn at 96 dpi, at the given dpi.
int Scaled(int pixels, UINT dpi);
// The DPI of the monitor the window is on (96 where the system cannot say).
UINT DpiOf(HWND window);

struct FontLook
{
    int pixelHeight = 11; // the character height at 96 dpi
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// The program's sans serif at the given DPI; the caller owns the font (UniqueFont).
HFONT MakeFont(const FontLook& look, UINT dpi);

class UniqueFont
{
public:
    UniqueFont() = default;
    explicit UniqueFont(HFONT font)
        : m_font(font)
    {
    }
    UniqueFont(const UniqueFont&) = delete;
    UniqueFont& operator=(const UniqueFont&) = delete;
    UniqueFont& operator=(UniqueFont&& other) noexcept;
    ~UniqueFont();
    HFONT get() const { return m_font; }

private:
    HFONT m_font = nullptr;
};

// A picture of the program's resources (PNG or JPEG), decoded by the Windows Imaging Component
// into a 32-bit top-down DIB with premultiplied alpha; nullptr when it cannot be decoded.
HBITMAP LoadPictureResource(int resourceId, int width = 0, int height = 0);

enum class GlyphKind { Ok, Cancel, Retry, All, Close, Eye };

// Gives a button its glyph beside its caption, with the greyed form shown while it is disabled;
// the image list lives as long as the button (it is destroyed with it).
void SetButtonGlyph(HWND button, GlyphKind kind, UINT dpi);

// Registers the window class of the "?" toggle: drawn as a push button that stays down, sends
// BN_CLICKED to its parent after a completed click, and never takes the focus. BM_GETCHECK and
// BM_SETCHECK read and set its state.
extern const wchar_t kSpeedButtonClass[];
void RegisterSpeedButtonClass(HINSTANCE instance);

} // namespace tessarin::win32
