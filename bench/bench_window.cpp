// How often the window's GUI thread gets to run while a run works: a 10 ms timer on that thread,
// and the worst gap between two of its ticks, during one large file and during a folder of many
// small files (a batch's flush included). Also the cost of the count a run makes before its first
// file, on a folder of many files. Run by hand; prints its figures, asserts nothing.
//
// Usage: bench_window [large MiB (default 1024)] [small files (default 3000)] [counted files
//        (default 10000)] [folder (default $TMPDIR, else /var/tmp)]
#include "app/dirsel.h"
#include "app/mainunit.h"
#include "app/seams.h"
#include "engine/runcount.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <random>

namespace app = tessarin::app;

namespace {

void WriteFile(const QString& path, qint64 size, std::mt19937& random)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    QByteArray block(1 << 20, '\0');
    for (qint64 left = size; left > 0;) {
        for (char& byte : block)
            byte = static_cast<char>(random());
        const qint64 n = std::min<qint64>(left, block.size());
        file.write(block.constData(), n);
        left -= n;
    }
}

struct Gaps
{
    qint64 worstMs = 0;
    int ticks = 0;
    qint64 runMs = 0;
};

// Converts target through the window, as a click on Convert does, while a 10 ms timer ticks.
Gaps TimeRun(app::TMainForm& form, const std::function<void()>& chooseTarget)
{
    chooseTarget();
    app::SetNextCodeAgain(form.CodeMemo->code());
    Gaps gaps;
    QElapsedTimer sinceTick;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        gaps.worstMs = std::max(gaps.worstMs, sinceTick.restart());
        ++gaps.ticks;
    });
    // The click is given from the event loop, so the timer runs from before the run begins.
    QTimer::singleShot(0, &form, [&] {
        sinceTick.start();
        timer.start(10);
        QElapsedTimer run;
        run.start();
        form.ConvBtn->click();
        gaps.runMs = run.elapsed();
        timer.stop();
        QApplication::quit();
    });
    QApplication::exec();
    return gaps;
}

void Print(const char* what, const Gaps& gaps)
{
    std::printf("%-34s run %7.2f s, %6d ticks, worst gap %4lld ms\n", what, gaps.runMs / 1000.0, gaps.ticks,
        static_cast<long long>(gaps.worstMs));
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const qint64 largeMiB = argc > 1 ? std::atoll(argv[1]) : 1024;
    const int smallFiles = argc > 2 ? std::atoi(argv[2]) : 3000;
    const int countedFiles = argc > 3 ? std::atoi(argv[3]) : 10000;
    const QString base = argc > 4 ? QString::fromLocal8Bit(argv[4])
                                  : qEnvironmentVariable("TMPDIR", QStringLiteral("/var/tmp"));
    QTemporaryDir scratch(base + QStringLiteral("/bench_window-XXXXXX"));
    if (!scratch.isValid())
        return 2;
    std::mt19937 random(7);

    app::InstallDesktopFunctions();
    app::TMainForm form;
    app::TDirSelect dirSelect(&form);
    form.setDirSelect(&dirSelect);
    form.show();
    form.CodeMemo->setFocus();
    for (const char letter : { 'b', 'e', 'n', 'c', 'h' }) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (letter - 'a'), Qt::NoModifier, QString(QChar(letter)));
        QApplication::sendEvent(form.CodeMemo, &press);
    }

    const QString large = scratch.filePath(QStringLiteral("large.bin"));
    WriteFile(large, largeMiB << 20, random);
    const Gaps largeGaps = TimeRun(form, [&] {
        app::SetNextFileName(large);
        form.OpenBtn->click();
    });
    QFile::remove(large);

    const QString smallFolder = scratch.filePath(QStringLiteral("small"));
    QDir().mkpath(smallFolder);
    for (int i = 0; i < smallFiles; ++i)
        WriteFile(QStringLiteral("%1/%2.bin").arg(smallFolder).arg(i, 5, 10, QLatin1Char('0')), 4096, random);
    const Gaps smallGaps = TimeRun(form, [&] {
        dirSelect.setCurrentFolder(smallFolder);
        app::SetNextAnswer(QDialog::Accepted);
        form.DirSelectBtn->click();
    });

    // The count: names and sizes of a tree of many files, in folders of 100.
    const QString countFolder = scratch.filePath(QStringLiteral("count"));
    for (int i = 0; i < countedFiles; ++i) {
        const QString folder = QStringLiteral("%1/%2").arg(countFolder).arg(i / 100);
        if (i % 100 == 0)
            QDir().mkpath(folder);
        QFile file(QStringLiteral("%1/%2.txt").arg(folder).arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
    }
    QElapsedTimer counting;
    counting.start();
    const tessarin::engine::RunCount count
        = tessarin::engine::CountRun(QFile::encodeName(countFolder).toStdString() + "/*.*", true, {});
    const qint64 countUs = counting.nsecsElapsed() / 1000;

    std::printf("10 ms timer on the GUI thread during a run (offscreen)\n");
    Print(QStringLiteral("one file of %1 MiB").arg(largeMiB).toLocal8Bit().constData(), largeGaps);
    Print(QStringLiteral("%1 files of 4 KiB").arg(smallFiles).toLocal8Bit().constData(), smallGaps);
    std::printf("count before the first file: %llu files in %.1f ms (%.2f us a file)\n",
        static_cast<unsigned long long>(count.files), countUs / 1000.0,
        count.files ? static_cast<double>(countUs) / static_cast<double>(count.files) : 0.0);
    return 0;
}
