// What only the Windows build does: "\" and "/" in targets, drive roots, files that another
// program holds without sharing, the hidden attribute, names outside the ANSI code page, links and
// the folder lock of the Windows file layer.
#include "engine/conversionrun.h"
#include "fileio/errorreport.h"
#include "fileio/forwardinglayer.h"
#include "fileio/safereplace.h"
#include "model.h"
#include "runfixture.h"
#include "tests/support/seams.h"
#include "tests/support/temphome.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <windows.h>

using namespace tessarin::engine;
using tessarin::fileio::PromptAnswer;
using tessarin::testing::ModelCipher;
using tessarin::testing::RunFixture;

namespace {

std::wstring Wide(const std::string& path)
{
    return std::filesystem::u8path(path).wstring();
}

DWORD Attributes(const std::string& path)
{
    return ::GetFileAttributesW(Wide(path).c_str());
}

// Files by the system's own calls, which reach what the library's streams cannot (drive roots
// that wine maps, paths of any length through "\\?\").
void WriteBytes(const std::string& path, const std::string& bytes)
{
    HANDLE out = ::CreateFileW(
        Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE) << path;
    DWORD moved = 0;
    EXPECT_TRUE(::WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &moved, nullptr));
    ::CloseHandle(out);
}

std::string ReadBytes(const std::string& path)
{
    HANDLE in = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return "(cannot be read)";
    std::string bytes(1 << 16, '\0');
    DWORD moved = 0;
    ::ReadFile(in, bytes.data(), static_cast<DWORD>(bytes.size()), &moved, nullptr);
    ::CloseHandle(in);
    bytes.resize(moved);
    return bytes;
}

std::string Improved(const std::string& data, const std::string& code)
{
    return ModelCipher(data, code, true, true).bytes;
}

// Another program's handle on a file, shared with nobody, for as long as it lives.
class HeldWithoutSharing
{
public:
    explicit HeldWithoutSharing(const std::string& path)
        : m_handle(::CreateFileW(
            Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    HeldWithoutSharing(const HeldWithoutSharing&) = delete;
    HeldWithoutSharing& operator=(const HeldWithoutSharing&) = delete;
    ~HeldWithoutSharing() { release(); }
    bool held() const { return m_handle != INVALID_HANDLE_VALUE; }
    void release()
    {
        if (held())
            ::CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_handle;
};

class WindowsRun : public RunFixture
{
protected:
    tessarin::testing::TempHome home; // the error log's folder, outside the converted tree

private:
    tessarin::testing::ScopedPause m_noWaiting;
};

} // namespace

// The code of "Add folder name to the code" is the folder's path with "\", whichever separator the
// target was typed with, so files converted through one form deconvert through the other.
TEST_F(WindowsRun, AFolderTargetWithBackslashOrSlashIsTheSameFolder)
{
    writeFile("a", "first");
    makeFolder("sub");
    writeFile("sub/b", "second");
    const RunSettings settings { "pw", Algorithm::Improved, true, true };
    ASSERT_EQ(root().find('/'), std::string::npos);
    ASSERT_TRUE(run(root() + "\\*.*", Direction::Convert, settings).ok);
    EXPECT_EQ(readFile("a"), Improved("first", "pwa" + root()));
    EXPECT_EQ(readFile("sub/b"), Improved("second", "pwb" + root() + "\\sub"));

    std::string slashed = root();
    for (char& c : slashed)
        c = c == '\\' ? '/' : c;
    ASSERT_TRUE(run(slashed + "//*.*", Direction::Deconvert, settings).ok);
    EXPECT_EQ(readFile("a"), "first");
    EXPECT_EQ(readFile("sub/b"), "second");
    EXPECT_EQ(leftoverTemporaries(), 0);
}

// A drive's root: its folder is "T:\", with its "\", and its sub-folders are reached. The drive is
// one that CI maps to an empty folder of its own (TESSARIN_TEST_DRIVE, e.g. "T:").
TEST_F(WindowsRun, ADriveRootIsWalkedLikeAnyFolder)
{
    const char* drive = std::getenv("TESSARIN_TEST_DRIVE");
    if (!drive || !*drive)
        GTEST_SKIP() << "no drive of its own to convert at the root (TESSARIN_TEST_DRIVE)";
    const std::string root = std::string(drive) + "\\";
    ASSERT_NE(Attributes(root), INVALID_FILE_ATTRIBUTES) << root;
    WriteBytes(root + "f", "at the root");
    ASSERT_TRUE(::CreateDirectoryW(Wide(root + "sub").c_str(), nullptr));
    WriteBytes(root + "sub\\g", "below it");
    const RunResult result
        = run(root + "*.*", Direction::Convert, { "key", Algorithm::Original, true, true });
    const std::string atRoot = ReadBytes(root + "f");
    const std::string below = ReadBytes(root + "sub\\g");
    ::DeleteFileW(Wide(root + "sub\\g").c_str());
    ::RemoveDirectoryW(Wide(root + "sub").c_str());
    ::DeleteFileW(Wide(root + "f").c_str());
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(atRoot, ModelCipher("at the root", "keyf" + root, false, true).bytes);
    EXPECT_EQ(below, ModelCipher("below it", "keyg" + root + "sub", false, true).bytes);
}

// With "Exchange" a file that another program holds without sharing is the locked file the
// resilient record access exists for: reported at once (32 is no access denied to wait out), and
// Retry tries again.
TEST_F(WindowsRun, ExchangeReportsAFileHeldWithoutSharingAtOnceAndRetries)
{
    writeFile("held", "locked content");
    HeldWithoutSharing other(path("held"));
    ASSERT_TRUE(other.held());
    tessarin::testing::Seams seams;
    seams.answer({ PromptAnswer::Retry, PromptAnswer::Abort });

    RunResult result = run(path("held"), Direction::Convert, { "k", Algorithm::Exchange, false, false });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.code, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(seams.trail, "RPA"); // asked at once, tried again after the pause, asked again
    EXPECT_NE(home.log().find("IO error32 "), std::string::npos) << home.log();
    other.release();
    EXPECT_EQ(readFile("held"), "locked content");
    EXPECT_EQ(leftoverTemporaries(), 0);

    // The other program lets go while the prompt is up: Retry then converts the file.
    HeldWithoutSharing again(path("held"));
    ASSERT_TRUE(again.held());
    const tessarin::testing::ScopedPrompt retryOnceLetGo([&](const std::string&) {
        again.release();
        return PromptAnswer::Retry;
    });
    result = run(path("held"), Direction::Convert, { "k", Algorithm::Exchange, false, false });
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_NE(readFile("held"), "locked content");
    EXPECT_EQ(leftoverTemporaries(), 0);
}

TEST_F(WindowsRun, TheByteAlgorithmsStopAtAFileHeldWithoutSharing)
{
    for (Algorithm algorithm : { Algorithm::Original, Algorithm::Improved }) {
        writeFile("a", "aaaa");
        writeFile("b", "bbbb");
        writeFile("c", "cccc");
        HeldWithoutSharing other(path("b"));
        ASSERT_TRUE(other.held());
        const RunResult result = run(folderMask(), Direction::Convert, { "key1", algorithm, false, false });
        other.release();
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.code, ERROR_SHARING_VIOLATION);
        EXPECT_EQ(result.path, path("b"));
        EXPECT_NE(readFile("a"), "aaaa");
        EXPECT_EQ(readFile("b"), "bbbb");
        EXPECT_EQ(readFile("c"), "cccc");
        EXPECT_EQ(leftoverTemporaries(), 0);
        EXPECT_FALSE(home.hasLog());
    }
}

// The copy is created hidden; the converted file is hidden only when the original was.
TEST_F(WindowsRun, AConvertedFileKeepsItsOwnAttributesAndIsNotHidden)
{
    writeFile("plain", "visible");
    writeFile("secret", "hidden one");
    ASSERT_TRUE(::SetFileAttributesW(Wide(path("secret")).c_str(), FILE_ATTRIBUTE_HIDDEN));
    for (Algorithm algorithm : { Algorithm::Improved, Algorithm::Exchange }) {
        ASSERT_TRUE(run(folderMask(), Direction::Convert, { "k", algorithm, false, false }).ok);
        EXPECT_FALSE(Attributes(path("plain")) & FILE_ATTRIBUTE_HIDDEN);
        EXPECT_TRUE(Attributes(path("secret")) & FILE_ATTRIBUTE_HIDDEN);
    }
}

// "Add file name to the code" appends the name in the ANSI code page; a name it cannot hold could
// only build a code of its own, so the run stops there. Without the option the file converts.
TEST_F(WindowsRun, ANameOutsideTheAnsiCodePageIsRefusedWhenTheCodeNeedsIt)
{
    if (::GetACP() == CP_UTF8)
        GTEST_SKIP() << "the ANSI code page is UTF-8: every name is representable";
    const std::string name = "\xD0\x96\xE6\x97\xA5\xF0\x9F\x98\x80.txt"; // Cyrillic, CJK and an emoji
    writeFile(name, "content");
    RunResult result = run(path(name), Direction::Convert, { "k", Algorithm::Improved, true, false });
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("ANSI code page"), std::string::npos) << result.message;
    EXPECT_NE(result.message.find("Add file name to the code"), std::string::npos) << result.message;
    EXPECT_EQ(readFile(name), "content");
    EXPECT_EQ(leftoverTemporaries(), 0);

    result = run(path(name), Direction::Convert, { "k", Algorithm::Improved, false, false });
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(readFile(name), Improved("content", "k"));

    // A name of the code page goes in as its bytes there: "é" is one byte in every Latin page.
    if (::GetACP() == 1252) {
        writeFile("caf\xC3\xA9", "latte");
        ASSERT_TRUE(
            run(path("caf\xC3\xA9"), Direction::Convert, { "k", Algorithm::Improved, true, false }).ok);
        EXPECT_EQ(readFile("caf\xC3\xA9"), Improved("latte", "kcaf\xE9"));
    }
}

TEST_F(WindowsRun, AFileWithAnotherHardLinkIsRefused)
{
    writeFile("f", "linked");
    if (!::CreateHardLinkW(Wide(path("other-name")).c_str(), Wide(path("f")).c_str(), nullptr))
        GTEST_SKIP() << "no hard links here";
    const RunResult result = run(path("f"), Direction::Convert, { "k", Algorithm::Improved, false, false });
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("hard links"), std::string::npos) << result.message;
    EXPECT_EQ(readFile("f"), "linked");
    EXPECT_EQ(leftoverTemporaries(), 0);
}

// The folder's named mutex: a second run on the same folder, however it spells it, stops there.
TEST_F(WindowsRun, AFolderTakenByAnotherRunIsLeftAlone)
{
    writeFile("a", "aaaa");
    const tessarin::fileio::FolderLock other(root());
    std::string spelled = root();
    for (char& c : spelled)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const RunResult result
        = run(spelled + "/*.*", Direction::Convert, { "k", Algorithm::Improved, false, false });
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("another run"), std::string::npos) << result.message;
    EXPECT_EQ(readFile("a"), "aaaa");
}

TEST_F(WindowsRun, TheErrorLogIsHiddenInTheProfileFolder)
{
    writeFile("held", "locked content");
    HeldWithoutSharing other(path("held"));
    ASSERT_TRUE(run(path("held"), Direction::Convert, { "k", Algorithm::Exchange, false, false }).code
        == ERROR_SHARING_VIOLATION);
    ASSERT_TRUE(home.hasLog());
    EXPECT_EQ(home.logPath(), home.dir() + "\\QZ.IOE");
    EXPECT_TRUE(Attributes(home.logPath()) & FILE_ATTRIBUTE_HIDDEN);
}

// Paths of 260 characters and more are used whole. The test itself reaches them through the
// "\\?\" form, as the library's streams cannot.
TEST_F(WindowsRun, ALongPathConvertsWhole)
{
    std::string folder = root();
    for (int i = 0; i < 6; ++i) {
        folder += "\\" + std::string(50, static_cast<char>('a' + i));
        ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + Wide(folder)).c_str(), nullptr));
    }
    const std::string file = folder + "\\file";
    ASSERT_GT(file.size(), 300u);
    WriteBytes("\\\\?\\" + file, "far down");

    const RunResult result = run(file, Direction::Convert, { "k", Algorithm::Improved, true, true });
    EXPECT_TRUE(result.ok) << result.message;

    EXPECT_EQ(ReadBytes("\\\\?\\" + file), Improved("far down", "kfile" + folder));
}

// A program that keeps the file open for writing while sharing it, as loggers do, would append to
// the replaced file: the run stops there. One that opens it for writing while it is being converted
// is turned away, and the replace goes through while the file is held.
TEST_F(WindowsRun, WritersAreTurnedAwayWhileAFileIsConverted)
{
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const auto openForWriting = [&] {
        return ::CreateFileW(Wide(path("log")).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    writeFile("log", "line one");
    const HANDLE writer = openForWriting();
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    RunResult result = run(path("log"), Direction::Convert, { "k", Algorithm::Improved, false, false });
    ::CloseHandle(writer);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.code, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(readFile("log"), "line one");
    EXPECT_EQ(leftoverTemporaries(), 0);

    class TryWritingWhileFlushing : public tessarin::fileio::ForwardingFileLayer
    {
    public:
        explicit TryWritingWhileFlushing(std::function<HANDLE()> open)
            : m_open(std::move(open))
        {
        }
        tessarin::fileio::Status sync(tessarin::fileio::NativeHandle handle) override
        {
            const HANDLE opened = m_open();
            refusedWith = opened == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
            if (opened != INVALID_HANDLE_VALUE)
                ::CloseHandle(opened);
            return ForwardingFileLayer::sync(handle);
        }
        DWORD refusedWith = 0;

    private:
        std::function<HANDLE()> m_open;
        tessarin::fileio::ScopedFileLayer m_installed { *this };
    };
    for (Algorithm algorithm : { Algorithm::Improved, Algorithm::Exchange }) {
        writeFile("log", "line one");
        TryWritingWhileFlushing layer(openForWriting);
        result = run(path("log"), Direction::Convert, { "k", algorithm, false, false });
        EXPECT_TRUE(result.ok) << result.message;
        EXPECT_EQ(layer.refusedWith, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_NE(readFile("log"), "line one");
        EXPECT_EQ(leftoverTemporaries(), 0);
    }
}
