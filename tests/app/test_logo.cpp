// The logo and the libjpeg decoder behind it: sound pictures decode, damaged ones give an empty
// image without a crash and without a word on the terminal.
#include "app/jpeglogo.h"
#include "tests/app/support.h"

#include <QSet>
#include <QTemporaryFile>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <unistd.h>

using namespace tessarin::app;
using tessarin::testing::RandomByteArray;

namespace {

// Encodes with libjpeg itself, so the tests do not depend on Qt's image plugins.
QByteArray EncodeJpeg(const QImage& picture)
{
    // Only Grayscale8 is written as one component; any other format is written as three-byte RGB
    // rows, so callers pass RGB888.
    const bool gray = picture.format() == QImage::Format_Grayscale8;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The library's standard error manager; the tests feed it only well-formed images.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and reports its size here; it is freed with std::free
    // once copied.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.width());
    info.image_height = static_cast<JDIMENSION>(picture.height());
    info.input_components = gray ? 1 : 3;
    info.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    // High quality, so decoded colours stay close to the originals, which Near allows to differ by
    // at most 12 per channel.
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg's row type is non-const, but compression only reads the row.
        JSAMPROW row = const_cast<JSAMPROW>(picture.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return bytes;
}

QByteArray LogoBytes()
{
    QFile logo(QStringLiteral(":/logo.jpg")); // a resource, which only QFile reads
    return logo.open(QIODevice::ReadOnly) ? logo.readAll() : QByteArray();
}

// The logo with its frame header claiming 65000 x 65000 pixels.
QByteArray LogoClaimingHugeSize()
{
    QByteArray bytes = LogoBytes();
    // FF C0 begins a baseline frame header: after the marker come a two-byte length and a one-byte
    // precision, then the two-byte height and the two-byte width.
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0)
        return {};
    // Offsets 5 and 7 are the height and width fields; each gets the same two bytes, written
    // big-endian.
    for (qsizetype at : { frame + 5, frame + 7 }) {
        bytes[at] = static_cast<char>(0xFD);
        bytes[at + 1] = static_cast<char>(0xE8);
    }
    return bytes;
}

// Collects what is written to the process's stderr while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        file_.open();
        // Flushed before the redirect, so output already buffered still reaches the real stderr.
        std::fflush(stderr);
        // A duplicate of the original stderr descriptor, kept so it can be put back.
        saved_ = dup(STDERR_FILENO);
        // File descriptor 2 now points at the temporary file.
        dup2(file_.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    QByteArray text()
    {
        // Restores stderr first, so everything written is flushed into the file before it is read.
        restore();
        file_.seek(0);
        return file_.readAll();
    }

private:
    void restore()
    {
        // Does nothing after the first restore, so calling text() and then the destructor restores
        // only once.
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

bool Near(QRgb actual, QRgb wanted)
{
    // Per channel, so a pixel fails if any one of red, green or blue is off by more than 12.
    constexpr int kTolerance = 12;
    return std::abs(qRed(actual) - qRed(wanted)) <= kTolerance
        && std::abs(qGreen(actual) - qGreen(wanted)) <= kTolerance
        && std::abs(qBlue(actual) - qBlue(wanted)) <= kTolerance;
}

} // namespace

class TestLogo : public QObject
{
    Q_OBJECT

private slots:
    void logoIsColourPicture();
    void soundPictureDecodes_data();
    void soundPictureDecodes();
    void damagedPictureIsEmpty_data();
    void damagedPictureIsEmpty();
};

void TestLogo::logoIsColourPicture()
{
    const QImage logo = LogoImage();
    // The logo must decode at its full size of 199 x 310, as three-byte RGB.
    QCOMPARE(logo.size(), QSize(199, 310));
    QCOMPARE(logo.format(), QImage::Format_RGB888);

    QSet<QRgb> colours;
    int strongColour = 0;
    for (int y = 0; y < logo.height(); ++y) {
        for (int x = 0; x < logo.width(); ++x) {
            const QRgb pixel = logo.pixel(x, y);
            colours.insert(pixel);
            const int spread = std::max({ qRed(pixel), qGreen(pixel), qBlue(pixel) })
                - std::min({ qRed(pixel), qGreen(pixel), qBlue(pixel) });
            // A pixel counts as strongly coloured when its largest and smallest channels differ by
            // more than 60.
            strongColour += spread > 60;
        }
    }
    QVERIFY2(colours.size() > 100, qPrintable(QString::number(colours.size())));
    // More than a quarter of the pixels must be strongly coloured, which an image decoded as grey
    // cannot reach.
    QVERIFY(strongColour > logo.width() * logo.height() / 4);
}

void TestLogo::soundPictureDecodes_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QRgb>("left");
    QTest::addColumn<QRgb>("right");

    QImage colour(40, 24, QImage::Format_RGB888);
    colour.fill(QColor(200, 30, 40));
    // Left half red, right half blue, split at column 20 of 40.
    for (int y = 0; y < colour.height(); ++y)
        for (int x = colour.width() / 2; x < colour.width(); ++x)
            colour.setPixelColor(x, y, QColor(20, 60, 220));
    QTest::newRow("colour") << colour << qRgb(200, 30, 40) << qRgb(20, 60, 220);

    QImage gray(33, 17, QImage::Format_Grayscale8);
    gray.fill(40);
    // Dark from column 0 to 16, light from 17 to 32.
    for (int y = 0; y < gray.height(); ++y)
        for (int x = 17; x < gray.width(); ++x)
            gray.setPixelColor(x, y, QColor(210, 210, 210));
    QTest::newRow("grayscale") << gray << qRgb(40, 40, 40) << qRgb(210, 210, 210);
}

void TestLogo::soundPictureDecodes()
{
    QFETCH(QImage, picture);
    QFETCH(QRgb, left);
    QFETCH(QRgb, right);
    const QImage decoded = DecodeJpeg(EncodeJpeg(picture));
    QCOMPARE(decoded.size(), picture.size());
    // A greyscale picture too comes back as three-byte RGB.
    QCOMPARE(decoded.format(), QImage::Format_RGB888);
    // Sampled two columns in from each edge at mid-height, away from the split where compression
    // blurs the colours.
    QVERIFY(Near(decoded.pixel(2, decoded.height() / 2), left));
    QVERIFY(Near(decoded.pixel(decoded.width() - 3, decoded.height() / 2), right));
}

void TestLogo::damagedPictureIsEmpty_data()
{
    QTest::addColumn<QByteArray>("data");
    const QByteArray logo = LogoBytes();
    // The cuts below need a logo long enough to cut it at 200 bytes and still land inside it.
    QVERIFY(logo.size() > 1000);
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("random bytes") << RandomByteArray(5000, 7);
    QTest::newRow("start marker then random")
        << QByteArray("\xFF\xD8\xFF\xE0", 4) + RandomByteArray(5000, 11);
    // Just the start-of-image marker.
    QTest::newRow("start marker only") << logo.left(2);
    QTest::newRow("cut inside the headers") << logo.left(200);
    QTest::newRow("cut half way") << logo.left(logo.size() / 2);
    QTest::newRow("cut before the end marker") << logo.left(logo.size() - 2);
    const QByteArray huge = LogoClaimingHugeSize();
    QVERIFY(!huge.isEmpty());
    QTest::newRow("header claims 65000 x 65000") << huge;
}

void TestLogo::damagedPictureIsEmpty()
{
    QFETCH(QByteArray, data);
    StderrCapture capture;
    const QImage decoded = DecodeJpeg(data);
    // Read before the checks, so that a failing check finds stderr already restored.
    const QByteArray printed = capture.text();
    QVERIFY(decoded.isNull());
    // A damaged picture must write nothing at all to stderr.
    QCOMPARE(printed, QByteArray());
}

QTEST_MAIN(TestLogo)
#include "test_logo.moc"
