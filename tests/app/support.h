// What the window tests share: file contents made and read back, $HOME moved to a scratch folder,
// every seam a test arms disarmed together when its guard goes, and the shared behaviour's texts
// and code bytes in Qt's types.
#pragma once

#include "app/seams.h"
#include "fileio/qz95_io.h"
#include "ui/helptext.h"
#include "ui/mainbehaviour.h"
#include "ui/windowtexts.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <random>

namespace tessarin::testing {

// The same bytes for the same seed, so that a failure can be repeated.
inline QByteArray RandomBytes(qsizetype size, quint32 seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

// The file's whole contents; a file that cannot be read gives "<missing>", which equals no
// content a test writes.
inline QByteArray ReadWholeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes the bytes as the whole file, creating the folders above it.
inline void WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The code as the run takes it from the memo's text: UTF-8, every line break as CR LF.
inline QByteArray CodeBytes(const QString& memoText)
{
    return QByteArray::fromStdString(ui::CodeBytes(memoText.toStdString()));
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

// Disarms every seam the window tests arm: the window's own (the file-open dialog, the folder
// dialog's answer, the code asked again, the Abort/Retry answer, the error box's sink) and the
// file unit's opener, prompt and pause.
inline void ResetAllSeams()
{
    app::ResetSeams();
    fileio::SetShellOpenFunction(nullptr);
    fileio::SetPromptFunction(nullptr);
    fileio::SetPauseFunction(nullptr);
}

// Every seam starts disarmed and is disarmed again when the guard goes, whatever the test armed.
class SeamGuard
{
public:
    SeamGuard() { ResetAllSeams(); }
    SeamGuard(const SeamGuard&) = delete;
    SeamGuard& operator=(const SeamGuard&) = delete;
    ~SeamGuard() { ResetAllSeams(); }
};

// $HOME names a fresh folder (where a run may write its error log) while this lives; afterwards
// it is as it was, so it never names the removed folder.
class TemporaryHome
{
public:
    TemporaryHome()
        : m_hadHome(qEnvironmentVariableIsSet("HOME"))
        , m_savedHome(qgetenv("HOME"))
    {
        if (m_folder.isValid())
            qputenv("HOME", QFile::encodeName(m_folder.path()));
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;
    ~TemporaryHome()
    {
        if (m_hadHome)
            qputenv("HOME", m_savedHome);
        else
            qunsetenv("HOME");
    }

    bool isValid() const { return m_folder.isValid(); }
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    bool m_hadHome;
    QByteArray m_savedHome;
};

} // namespace tessarin::testing
