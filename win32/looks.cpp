/*
 * Supplies the drawing helpers the program's windows share: two brushes made on first use, scaling
 * of 96-dpi pixel counts, fonts, picture decoding through WIC into 32-bit top-down DIBs, button
 * glyph image lists and the window procedure of the "?" toggle. Pictures come from RCDATA
 * resources of the running executable: ResourceBytes feeds LoadPictureResource, whose DIB
 * SetButtonGlyph turns into an image list, adding a greyed copy for the disabled state. The toggle
 * keeps its down, pressed and inside flags in a SpeedButtonState held in GWLP_USERDATA from
 * WM_NCCREATE to WM_NCDESTROY, and reports completed clicks to its parent as BN_CLICKED.
 */
#include "win32/looks.h"

#include "win32/resource.h"

#include <algorithm>
#include <cstring>
#include <wincodec.h>

namespace tessarin::win32 {

namespace {

// COM objects released on destruction.
template <typename T> class ComPtr
{
public:
    ComPtr() = default;
    // Copying is deleted so that no two wrappers release the same object.
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr()
    {
        if (m_object)
            m_object->Release();
    }
    // Hands out the slot a creation call fills as its out-parameter; nothing held is released
    // first, so each wrapper here is filled by one call only.
    T** put() { return &m_object; }
    T* operator->() const { return m_object; }
    T* get() const { return m_object; }

private:
    T* m_object = nullptr;
};

// Finds an RCDATA resource in the module that started the process and returns its bytes, which are
// not to be freed; size is written only once the resource is found, and nullptr means it is
// missing or cannot be loaded.
const BYTE* ResourceBytes(int resourceId, DWORD* size)
{
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    HRSRC found
        = ::FindResourceW(instance, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!found)
        return nullptr;
    HGLOBAL loaded = ::LoadResource(instance, found);
    *size = ::SizeofResource(instance, found);
    return loaded ? static_cast<const BYTE*>(::LockResource(loaded)) : nullptr;
}

// Creates a 32-bit DIB section that owns its pixel memory and writes that memory's address to
// bits; at 4 bytes a pixel no row needs padding, so a row is width * 4 bytes.
HBITMAP MakeDib(int width, int height, void** bits)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height puts the first row at the top, the row order WIC copies in.
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// The disabled look made from the picture itself rather than by the theme: a light grey of the
// same shape.
HBITMAP GreyedCopy(HBITMAP source)
{
    // GetObjectW fills bmBits only for a DIB section, and the loop reads 4 bytes a pixel, so the
    // source must be a 32-bit DIB like those LoadPictureResource returns.
    BITMAP info {};
    ::GetObjectW(source, sizeof(info), &info);
    void* bits = nullptr;
    HBITMAP grey = MakeDib(info.bmWidth, info.bmHeight, &bits);
    if (!grey)
        return nullptr;
    const auto* from = static_cast<const BYTE*>(info.bmBits);
    auto* to = static_cast<BYTE*>(bits);
    for (int i = 0; i < info.bmWidth * info.bmHeight; ++i) {
        const BYTE* pixel = from + 4 * i;
        // The grey keeps three quarters of the opacity: 255 becomes 191, 0 stays 0.
        const int alpha = pixel[3] * 3 / 4;
        // The channels are premultiplied, so the weighted sum (blue 11, green 59, red 30 per
        // hundred) is divided by the alpha to get the brightness of the unblended colour, 0 to
        // 255; a fully clear pixel skips the division.
        const int luma
            = alpha == 0 ? 0 : (pixel[0] * 11 + pixel[1] * 59 + pixel[2] * 30) * 255 / (100 * pixel[3]);
        // Brightness maps onto 110..220 and is premultiplied by the new alpha: opaque white gives
        // 220 * 191 / 255 = 164 and opaque black 110 * 191 / 255 = 82, both at alpha 191.
        const int level = (110 + luma * 110 / 255) * alpha / 255;
        to[4 * i] = to[4 * i + 1] = to[4 * i + 2] = static_cast<BYTE>(level);
        to[4 * i + 3] = static_cast<BYTE>(alpha);
    }
    return grey;
}

// The glyph ids follow one another in the order Ok, Cancel, Retry, All, Close, Eye, from
// IDR_GLYPH_OK for the small set and from IDR_GLYPH_OK_2X for the large; a kind outside the switch
// falls back to the Ok glyph.
int GlyphResource(GlyphKind kind, bool large)
{
    const int base = large ? IDR_GLYPH_OK_2X : IDR_GLYPH_OK;
    switch (kind) {
    case GlyphKind::Ok:
        return base;
    case GlyphKind::Cancel:
        return base + 1;
    case GlyphKind::Retry:
        return base + 2;
    case GlyphKind::All:
        return base + 3;
    case GlyphKind::Close:
        return base + 4;
    case GlyphKind::Eye:
        return base + 5;
    }
    return base;
}

} // namespace

// Made on first use and kept for the life of the process; callers share it and must not delete it.
HBRUSH WhiteBrush()
{
    static HBRUSH brush = ::CreateSolidBrush(kWhite);
    return brush;
}

HBRUSH ButtonFaceBrush()
{
    static HBRUSH brush = ::CreateSolidBrush(kButtonFace);
    return brush;
}

// MulDiv rounds to the nearest integer: 11 pixels at 144 dpi is 16.5 and gives 17, and at 120 dpi
// 13.75 gives 14.
int Scaled(int pixels, UINT dpi)
{
    return ::MulDiv(pixels, static_cast<int>(dpi), 96);
}

UINT DpiOf(HWND window)
{
    // GetDpiForWindow gives 0 for a null or invalid window; the screen's system DPI is then used,
    // and 96 if even that is not positive.
    const UINT dpi = window ? ::GetDpiForWindow(window) : 0;
    if (dpi != 0)
        return dpi;
    HDC screen = ::GetDC(nullptr);
    const int system = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return system > 0 ? static_cast<UINT>(system) : 96;
}

HFONT MakeFont(const FontLook& look, UINT dpi)
{
    LOGFONTW font {};
    // A negative height asks for that character height rather than the cell height, e.g. 11 pixels
    // at 120 dpi become -14.
    font.lfHeight = -Scaled(look.pixelHeight, dpi);
    font.lfWeight = look.bold ? FW_BOLD : FW_NORMAL;
    font.lfItalic = look.italic;
    font.lfUnderline = look.underline;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    // The TrueType successor of the bitmap "MS Sans Serif" the window was drawn with: same
    // metrics at 96 dpi, and it scales.
    wcscpy_s(font.lfFaceName, L"Microsoft Sans Serif");
    return ::CreateFontIndirectW(&font);
}

// Deletes the font it held before taking the other's; the other is left empty so its destructor
// deletes nothing, and self-assignment changes nothing.
UniqueFont& UniqueFont::operator=(UniqueFont&& other) noexcept
{
    if (this != &other) {
        if (m_font)
            ::DeleteObject(m_font);
        m_font = other.m_font;
        other.m_font = nullptr;
    }
    return *this;
}

UniqueFont::~UniqueFont()
{
    if (m_font)
        ::DeleteObject(m_font);
}

HBITMAP LoadPictureResource(int resourceId, int width, int height)
{
    DWORD size = 0;
    const BYTE* bytes = ResourceBytes(resourceId, &size);
    if (!bytes)
        return nullptr;
    // Factory, stream, decoder, frame, converter and scaler are released by their wrappers on
    // every return path; the DIB handed back holds its own copy of the pixels.
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
            IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put()))))
        return nullptr;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    // The stream reads the resource bytes in place; the first frame is converted to premultiplied
    // BGRA, the layout MakeDib's DIB and GreyedCopy expect.
    if (FAILED(factory->CreateStream(stream.put()))
        || FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes), size))
        || FAILED(factory->CreateDecoderFromStream(
            stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.put()))
        || FAILED(decoder->GetFrame(0, frame.put()))
        || FAILED(factory->CreateFormatConverter(converter.put()))
        || FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
            nullptr, 0.0, WICBitmapPaletteTypeCustom)))
        return nullptr;
    IWICBitmapSource* source = converter.get();
    ComPtr<IWICBitmapScaler> scaler;
    UINT sourceWidth = 0;
    UINT sourceHeight = 0;
    converter->GetSize(&sourceWidth, &sourceHeight);
    // Scaling happens only when both sizes are positive and one differs from the picture's;
    // otherwise, e.g. for the defaults 0 and 0, the DIB takes the picture's own size.
    if (width > 0 && height > 0
        && (static_cast<UINT>(width) != sourceWidth || static_cast<UINT>(height) != sourceHeight)) {
        if (FAILED(factory->CreateBitmapScaler(scaler.put()))
            || FAILED(scaler->Initialize(converter.get(), width, height, WICBitmapInterpolationModeFant)))
            return nullptr;
        source = scaler.get();
    } else {
        width = static_cast<int>(sourceWidth);
        height = static_cast<int>(sourceHeight);
    }
    void* bits = nullptr;
    HBITMAP bitmap = MakeDib(width, height, &bits);
    if (!bitmap)
        return nullptr;
    // CopyPixels with no rectangle copies the whole source, so the buffer is stride times height:
    // a 20 x 20 picture needs 80 * 20 = 1600 bytes.
    const UINT stride = static_cast<UINT>(width) * 4;
    // On a failed copy the DIB is deleted, so the caller gets nullptr and has nothing to free.
    if (FAILED(source->CopyPixels(
            nullptr, stride, stride * static_cast<UINT>(height), static_cast<BYTE*>(bits)))) {
        ::DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

void SetButtonGlyph(HWND button, GlyphKind kind, UINT dpi)
{
    // Glyphs are 16 pixels at 96 dpi; any larger side, such as 20 at 120 dpi, takes the large set,
    // scaled to that side.
    const int side = Scaled(16, dpi);
    HBITMAP normal = LoadPictureResource(GlyphResource(kind, side > 16), side, side);
    if (!normal)
        return;
    HBITMAP greyed = GreyedCopy(normal);
    // ImageList_Add copies each bitmap into the list, so both can be deleted right after; the
    // disabled image at index 3 is the greyed copy when it could be made and the normal one
    // otherwise.
    HIMAGELIST images = ::ImageList_Create(side, side, ILC_COLOR32, 6, 0);
    // One image per button state (normal, hot, pressed, disabled, default, stylus hot).
    for (int state = 0; state < 6; ++state)
        ::ImageList_Add(images, state == 3 && greyed ? greyed : normal, nullptr);
    ::DeleteObject(normal);
    if (greyed)
        ::DeleteObject(greyed);
    BUTTON_IMAGELIST list {};
    list.himl = images;
    // Only a left margin, so the glyph sits a scaled 2 pixels in from the left edge, beside the
    // caption.
    list.margin = { Scaled(2, dpi), 0, 0, 0 };
    list.uAlign = BUTTON_IMAGELIST_ALIGN_LEFT;
    // A button given a glyph again, as on a DPI change, has its earlier image list destroyed
    // before the new one is set.
    BUTTON_IMAGELIST old {};
    if (::SendMessageW(button, BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&old)) && old.himl)
        ::ImageList_Destroy(old.himl);
    ::SendMessageW(button, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&list));
}

// ---- the "?" toggle ----

const wchar_t kSpeedButtonClass[] = L"TessarinSpeedButton";

namespace {

// State of one toggle: down is the latched state BM_GETCHECK reads, while pressed and inside
// follow a press in progress so that the face sinks only while the pointer is over it.
struct SpeedButtonState
{
    bool down = false;
    bool pressed = false; // the mouse button is held over it
    bool inside = false;
};

// The pointer is stored at WM_NCCREATE; before that and after WM_NCDESTROY this reads as nullptr.
SpeedButtonState* StateOf(HWND window)
{
    return reinterpret_cast<SpeedButtonState*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

void PaintSpeedButton(HWND window, const SpeedButtonState& state)
{
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(window, &paint);
    RECT client;
    ::GetClientRect(window, &client);
    // The face sinks when latched down, or while a press is held with the pointer inside.
    const bool sunk = state.down || (state.pressed && state.inside);
    ::FillRect(dc, &client, ButtonFaceBrush());
    ::DrawEdge(dc, &client, sunk ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    auto font = reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, kBlue);
    // At most 7 characters of the caption and the terminator are read and drawn.
    wchar_t text[8] = {};
    ::GetWindowTextW(window, text, 8);
    // Moving the text one pixel down and right makes it look pressed in.
    if (sunk)
        ::OffsetRect(&client, 1, 1);
    ::DrawTextW(dc, text, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(dc, oldFont);
    ::EndPaint(window, &paint);
}

LRESULT CALLBACK SpeedButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    SpeedButtonState* state = StateOf(window);
    switch (message) {
    // Break rather than return, so DefWindowProcW also handles WM_NCCREATE and creation goes on.
    case WM_NCCREATE:
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new SpeedButtonState));
        break;
    case WM_NCDESTROY:
        delete state;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    // DefWindowProcW keeps no font, so the handle is stored in a window property that WM_GETFONT
    // and PaintSpeedButton read back; a non-zero lParam asks for a redraw.
    case WM_SETFONT:
        ::SetPropW(window, L"font", reinterpret_cast<HANDLE>(wParam));
        if (lParam)
            ::InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(::GetPropW(window, L"font"));
    // A click does not activate the window the toggle lies in.
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    // A double click counts as a second press, so two fast clicks toggle twice; capture keeps
    // mouse messages coming while the pointer is outside.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        state->pressed = state->inside = true;
        ::SetCapture(window);
        ::InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_MOUSEMOVE:
        if (state->pressed) {
            RECT client;
            ::GetClientRect(window, &client);
            // Under capture the coordinates can be negative, left of or above the button; the
            // casts to short keep their sign.
            const POINT at { static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)) };
            const bool inside = ::PtInRect(&client, at) != FALSE;
            if (inside != state->inside) {
                state->inside = inside;
                ::InvalidateRect(window, nullptr, FALSE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (state->pressed) {
            // Only a release over the button completes a click: it flips down and tells the
            // parent, which reads the new state with BM_GETCHECK.
            const bool click = state->inside;
            state->pressed = false;
            ::ReleaseCapture();
            if (click) {
                state->down = !state->down;
                ::InvalidateRect(window, nullptr, FALSE);
                ::SendMessageW(::GetParent(window), WM_COMMAND,
                    MAKEWPARAM(::GetDlgCtrlID(window), BN_CLICKED), reinterpret_cast<LPARAM>(window));
            }
            ::InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Losing capture any other way cancels the press without a click; ReleaseCapture in
        // WM_LBUTTONUP also lands here, but by then pressed is already false.
        if (state && state->pressed) {
            state->pressed = false;
            ::InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    case BM_GETCHECK:
        return state->down ? BST_CHECKED : BST_UNCHECKED;
    // Any value other than BST_CHECKED sets it up; no BN_CLICKED is sent.
    case BM_SETCHECK:
        state->down = wParam == BST_CHECKED;
        ::InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_PAINT:
        PaintSpeedButton(window, *state);
        return 0;
    // WM_PAINT fills the whole client area, so no erase is needed.
    case WM_ERASEBKGND:
        return 1;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

void RegisterWindowClass(
    HINSTANCE instance, const wchar_t* name, WNDPROC proc, HBRUSH background, HICON icon, UINT style)
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof(windowClass);
    // A class this instance has already registered is left as it is, whatever the arguments; the
    // structure is cleared again since GetClassInfoExW may have written to it.
    if (::GetClassInfoExW(instance, name, &windowClass))
        return;
    windowClass = WNDCLASSEXW {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = style;
    windowClass.lpfnWndProc = proc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = background;
    windowClass.hIcon = icon;
    windowClass.lpszClassName = name;
    ::RegisterClassExW(&windowClass);
}

// Redrawn on any size change, since the caption is centred.
void RegisterSpeedButtonClass(HINSTANCE instance)
{
    RegisterWindowClass(
        instance, kSpeedButtonClass, SpeedButtonProc, nullptr, nullptr, CS_HREDRAW | CS_VREDRAW);
}

} // namespace tessarin::win32
