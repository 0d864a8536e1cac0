// What the window tests share beyond tests/support/: its file contents, $HOME folder and seam
// guard in Qt's types, the window's own seams disarmed with the file unit's, and the shared
// behaviour's texts and code bytes as QString and QByteArray.
#pragma once

#include "app/dirsel.h"
#include "app/mainunit.h"
#include "app/seams.h"
#include "tests/support/files.h"
#include "tests/support/seams.h"
#include "tests/support/temphome.h"
#include "ui/helptext.h"
#include "ui/mainbehaviour.h"
#include "ui/windowtexts.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace tessarin::testing {

inline QByteArray ToQByteArray(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes);
}

// The name as the system takes it, the way QFile would open it.
inline std::filesystem::path ToPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

inline QByteArray RandomByteArray(qsizetype size, quint32 seed)
{
    return ToQByteArray(RandomBytes(static_cast<std::size_t>(size), seed));
}

inline QByteArray ReadByteArray(const QString& path)
{
    return ToQByteArray(ReadWholeFile(ToPath(path)));
}

// Writes the bytes as the whole file, creating the folders above it.
inline void WriteByteArray(const QString& path, const QByteArray& bytes)
{
    std::error_code ignored;
    std::filesystem::create_directories(ToPath(path).parent_path(), ignored);
    QVERIFY(WriteWholeFile(ToPath(path), bytes.toStdString()));
}

// The code as the run takes it from the memo's text: UTF-8, every line break as CR LF.
inline QByteArray CodeBytes(const QString& memoText)
{
    return ToQByteArray(ui::CodeBytes(memoText.toStdString()));
}

inline QString HelpText()
{
    return QString::fromStdString(ui::HelpText());
}

inline QString HomePageHost()
{
    return QString::fromStdString(ui::HomePageHost());
}

inline QString HomePageAddress(const QString& caption)
{
    return QString::fromStdString(ui::HomePageAddress(caption.toStdString()));
}

// The core's guard plus the window's own seams (the file-open dialog, the folder dialog's answer,
// the code asked again, the Abort/Retry answer, the error box's sink): all disarmed while it lives
// and again when it goes, whatever the test armed.
class WindowSeamGuard
{
public:
    WindowSeamGuard() { app::ResetSeams(); }
    WindowSeamGuard(const WindowSeamGuard&) = delete;
    WindowSeamGuard& operator=(const WindowSeamGuard&) = delete;
    ~WindowSeamGuard() { app::ResetSeams(); }

private:
    CoreSeamGuard m_core;
};

// The main window and its folder dialog as the program makes them, shown; dirSelect is set to the
// dialog, which the window owns.
inline std::unique_ptr<app::TMainForm> ShowMainWindow(app::TDirSelect*& dirSelect)
{
    auto form = std::make_unique<app::TMainForm>();
    dirSelect = new app::TDirSelect(form.get());
    form->setDirSelect(dirSelect);
    form->show();
    return form;
}

} // namespace tessarin::testing
