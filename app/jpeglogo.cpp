#include "app/jpeglogo.h"

#include <QFile>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <jpeglib.h>

// Q_INIT_RESOURCE must be used outside any namespace. The resources live in a static library, so
// without this reference the linker would leave them out of the program.
static void InitLogoResource()
{
    Q_INIT_RESOURCE(resources);
}

namespace tessarin::app {

namespace {

// A damaged header could ask for a picture of 65500 x 65500 pixels; no picture this program shows
// comes near this bound, so anything above it is treated as damaged instead of allocated.
constexpr long long kMaxPixels = 64LL * 1024 * 1024;

// libjpeg reports failures through these callbacks. error_exit must not return, so it jumps back
// to the point set in DecodeRows; jpeg_error_mgr stays the first member so that libjpeg's pointer
// to it is also a pointer to the whole struct.
struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jumpBack;
};

[[noreturn]] void JumpBackOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jumpBack, 1);
}

// libjpeg only warns about a truncated picture and pads the rest with grey, and likewise warns
// about corrupt entropy data and goes on. A logo drawn half grey is as broken as a missing one, so
// every warning counts as damage and ends the decoding at once; trace messages (level > 0) are
// ignored.
void JumpBackOnWarning(j_common_ptr info, int level)
{
    if (level < 0)
        JumpBackOnError(info);
}

// Nothing of the decoder may reach the terminal.
void Silence(j_common_ptr) { }

bool IsGrayscale(const jpeg_decompress_struct& info)
{
    return info.jpeg_color_space == JCS_GRAYSCALE;
}

// Everything that may end in a jump back lives in this function, and no object with a destructor
// is created in it or in the libjpeg frames below it: a longjmp would skip that destructor. The
// image belongs to the caller, whose frame the jump never leaves.
bool DecodeRows(jpeg_decompress_struct* info, ErrorManager* errors, const QByteArray* data, QImage* image)
{
    if (setjmp(errors->jumpBack) != 0)
        return false;

    jpeg_create_decompress(info);
    // Older libjpeg takes a non-const buffer; it never writes to it.
    jpeg_mem_src(info, reinterpret_cast<unsigned char*>(const_cast<char*>(data->constData())),
        static_cast<unsigned long>(data->size()));
    jpeg_read_header(info, TRUE);
    const bool grayscale = IsGrayscale(*info);
    info->out_color_space = grayscale ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(info);

    const int expectedComponents = grayscale ? 1 : 3;
    if (info->output_components != expectedComponents
        || static_cast<long long>(info->output_width) * info->output_height > kMaxPixels)
        return false;

    *image = QImage(static_cast<int>(info->output_width), static_cast<int>(info->output_height),
        grayscale ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image->isNull())
        return false;

    while (info->output_scanline < info->output_height) {
        JSAMPROW row = image->scanLine(static_cast<int>(info->output_scanline));
        if (jpeg_read_scanlines(info, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress(info);
    return true;
}

} // namespace

QImage DecodeJpeg(const QByteArray& data)
{
    if (data.isEmpty())
        return {};

    jpeg_decompress_struct info;
    // Zeroed, so that destroying it is safe even when creating it failed half way.
    std::memset(&info, 0, sizeof info);
    ErrorManager errors;
    std::memset(&errors, 0, sizeof errors);
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JumpBackOnError;
    errors.base.emit_message = JumpBackOnWarning;
    errors.base.output_message = Silence;

    QImage image;
    const bool decoded = DecodeRows(&info, &errors, &data, &image);
    jpeg_destroy_decompress(&info);
    if (!decoded)
        return {};
    return image.convertToFormat(QImage::Format_RGB888);
}

QImage LogoImage()
{
    InitLogoResource();
    QFile file(QStringLiteral(":/logo.jpg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return DecodeJpeg(file.readAll());
}

} // namespace tessarin::app
