#include "engine/conversionrun.h"

#include "engine/bytecipher.h"
#include "engine/exchange.h"
#include "fileio/filelayer.h"
#include "fileio/qz95_io.h"

#include <cstring>
#include <memory>
#include <vector>

namespace tessarin::engine {

using fileio::DirEntry;
using fileio::EntryKind;
using fileio::FileHandle;
using fileio::Files;
using fileio::IoError;
using fileio::Status;
using fileio::TemporaryGuard;

namespace {

// Large blocks keep the system calls few; the output does not depend on the block size.
constexpr std::size_t kBlockSize = 1 << 20;

void Check(const Status& status, const char* action, const std::string& path)
{
    if (!status.ok())
        throw IoError(status, action, path);
}

// A run of separators names the same folder as one; collapsing them keeps the folder the code
// gets and every path built from it free of doubled separators (the root's "//*.*" among them).
std::string CollapseSeparators(const std::string& path)
{
    std::string result;
    result.reserve(path.size());
    for (char c : path) {
        if (c == '/' && !result.empty() && result.back() == '/')
            continue;
        result += c;
    }
    return result;
}

// Whether path names one of the run's temporary files beside file.
bool IsTemporaryOf(const std::string& path, const std::string& file)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    return fileio::DirectoryPart(path) == fileio::DirectoryPart(file)
        && name.rfind(fileio::kTempPrefix, 0) == 0;
}

// One file to rewrite: the path the user sees, and the path its bytes are written through
// (different only for a file target that is a symbolic link).
struct Target
{
    std::string shownPath;
    std::string ioPath;
};

class Run
{
public:
    Run(Direction direction, const RunSettings& settings, RunView& view)
        : m_direction(direction)
        , m_settings(settings)
        , m_view(view)
    {
    }

    void walk(const std::string& maskPath);

private:
    // The state of one folder level; every sub-folder starts its own from the typed code.
    struct Level
    {
        std::string code;
        std::int32_t keyIndex = 0;
    };

    void handleFile(
        Level& level, const std::string& folderPath, const std::string& name, const Target& target);
    void convertFile(Level& level, const Target& target);
    // Enciphers or deciphers inPath into outPath; flush when outPath is the final result.
    void cipherStage(Level& level, const std::string& inPath, const std::string& outPath, bool flush);
    void exchangeStage(Level& level, const Target& target, const std::string& result);
    void flushFile(const std::string& path);
    std::string createTemporaryNear(const std::string& path, TemporaryGuard& guard);
    bool weighted() const { return m_settings.algorithm != Algorithm::Original; }

    Direction m_direction;
    const RunSettings& m_settings;
    RunView& m_view;
    std::vector<std::uint8_t> m_block;
};

void Run::walk(const std::string& maskPath)
{
    Level level { m_settings.code, 0 };
    const std::string folderPath = fileio::DirectoryPart(maskPath);
    const std::string mask
        = maskPath.substr(maskPath.rfind('/') == std::string::npos ? 0 : maskPath.rfind('/') + 1);

    // A name chosen with Select File may itself hold '*' or '?': an existing file of exactly that
    // path is the target alone, never a pattern.
    EntryKind kind = EntryKind::Other;
    const bool exists = Files().entryKind(maskPath, kind);
    if (!fileio::HasWildcards(mask) || exists) {
        if (!exists)
            return;
        Target target { maskPath, maskPath };
        if (kind == EntryKind::Other) {
            // A link chosen as the target converts the file it points to; the link stays.
            std::int64_t size = 0;
            if (!Files().fileSize(maskPath, size).ok())
                return;
            Check(Files().resolve(maskPath, target.ioPath), "resolving the link", maskPath);
        } else if (kind != EntryKind::File) {
            return;
        }
        handleFile(level, folderPath, mask, target);
        return;
    }

    std::vector<DirEntry> entries;
    Status listed = Files().readDirectory(folderPath, entries);
    if (listed.code == 2 || listed.code == 3)
        return; // the folder is gone: nothing matches
    Check(listed, "reading the folder", folderPath.empty() ? std::string(".") : folderPath);

    for (const DirEntry& entry : entries) {
        if (!fileio::MatchesMask(entry.name, mask))
            continue;
        if (entry.kind == EntryKind::Directory) {
            if (entry.name[0] != '.' && m_view.includeSubfolders())
                walk(fileio::JoinPath(fileio::JoinPath(folderPath, entry.name), mask));
        } else if (entry.kind == EntryKind::File) {
            const std::string path = fileio::JoinPath(folderPath, entry.name);
            handleFile(level, folderPath, entry.name, Target { path, path });
        }
    }
}

void Run::handleFile(
    Level& level, const std::string& folderPath, const std::string& name, const Target& target)
{
    if (m_settings.useFileName)
        level.code += name;
    if (m_settings.useFolderName)
        level.code += folderPath;

    std::int64_t size = 0;
    Check(Files().fileSize(target.ioPath, size), "reading the size of", target.shownPath);
    if (size == 0) {
        // An empty file is its own conversion; the cipher would have restarted the key position.
        level.keyIndex = 1;
        return;
    }
    m_view.showBusy(BusyText(m_direction, target.shownPath), static_cast<std::uint64_t>(size));
    try {
        convertFile(level, target);
    } catch (const IoError& error) {
        // The user knows the file, not its temporary copies: name the file, and say what failed.
        if (error.path() == target.ioPath)
            throw IoError(error.status(), error.action(), target.shownPath);
        if (IsTemporaryOf(error.path(), target.ioPath))
            throw IoError(error.status(), error.action() + " its temporary copy", target.shownPath);
        throw IoError(error.status(), error.action() + " \"" + error.path() + "\"", target.shownPath);
    }
    m_view.showIdle();
}

std::string Run::createTemporaryNear(const std::string& path, TemporaryGuard& guard)
{
    std::string folder = fileio::DirectoryPart(path);
    std::string temporary;
    int fd = -1;
    Check(Files().createTemporary(folder.empty() ? "." : folder, temporary, fd),
        "creating a temporary file for", path);
    guard.reset(temporary);
    FileHandle handle(fd);
    Check(handle.close(), "creating a temporary file for", path);
    return temporary;
}

void Run::convertFile(Level& level, const Target& target)
{
    const std::string& path = target.ioPath;
    TemporaryGuard first;
    std::string result;

    if (m_settings.algorithm != Algorithm::Exchange) {
        result = createTemporaryNear(path, first);
        cipherStage(level, path, result, true);
    } else {
        result = createTemporaryNear(path, first);
        exchangeStage(level, target, result);
    }
    Check(Files().replace(result, path), "replacing", target.shownPath);
    first.release();
}

// The records are exchanged and the cipher applied in the same pass: enciphered in output order
// after the exchange when converting, deciphered where they lie in the input before it when
// deconverting. The bytes are those of the two stages run one after the other.
void Run::exchangeStage(Level& level, const Target& target, const std::string& result)
{
    const std::string& path = target.ioPath;
    std::int64_t size = 0;
    Check(Files().fileSize(path, size), "reading the size of", path);
    const auto inputBytes = static_cast<std::uint64_t>(size);
    const std::uint64_t exchangedBytes
        = (inputBytes + kExchangeRecordSize - 1) / kExchangeRecordSize * kExchangeRecordSize;
    auto progress = [&](std::uint64_t done) { m_view.setProgress(done); };

    m_view.setStatus(ExchangingText(target.shownPath));
    if (m_direction == Direction::Convert) {
        ByteCipher cipher(level.code, true, m_direction, exchangedBytes);
        RecordTransforms encipher { nullptr,
            [&](std::uint64_t at, std::uint8_t* data, std::size_t n) { cipher.transformAt(at, data, n); } };
        ExchangeRecords(path, result, m_direction, level.keyIndex, progress, encipher);
        level.keyIndex = KeyIndexAfter(level.code.size(), exchangedBytes);
        m_view.setStatus(BusyText(m_direction, target.shownPath));
    } else {
        // Deciphering opens the file for reading and writing first, so a file that cannot be
        // written fails at once, before any record is asked for.
        int fd = -1;
        Check(Files().openExisting(path, fd), "opening for reading and writing", path);
        Check(FileHandle(fd).close(), "closing", path);
        level.keyIndex = KeyIndexAfter(level.code.size(), inputBytes);
        ByteCipher cipher(level.code, true, m_direction, inputBytes);
        RecordTransforms decipher { [&](std::uint64_t at, std::uint8_t* data, std::size_t n) {
                                       cipher.transformAt(at, data, n);
                                   },
            nullptr };
        ExchangeRecords(path, result, m_direction, level.keyIndex, progress, decipher);
    }
    flushFile(result);
}

void Run::flushFile(const std::string& path)
{
    int fd = -1;
    Check(Files().openExisting(path, fd), "flushing", path);
    FileHandle handle(fd);
    Check(Files().sync(fd), "flushing", path);
    Check(handle.close(), "flushing", path);
}

void Run::cipherStage(Level& level, const std::string& inPath, const std::string& outPath, bool flush)
{
    int inFd = -1;
    Check(Files().openExisting(inPath, inFd), "opening for reading and writing", inPath);
    FileHandle input(inFd);
    int outFd = -1;
    Check(Files().openExisting(outPath, outFd), "opening the temporary file", outPath);
    FileHandle output(outFd);

    std::int64_t size = 0;
    Check(Files().fileSize(inPath, size), "reading the size of", inPath);
    ByteCipher cipher(level.code, weighted(), m_direction, static_cast<std::uint64_t>(size));
    m_block.resize(kBlockSize);
    std::uint64_t done = 0;
    for (;;) {
        std::size_t got = 0;
        Check(Files().read(inFd, m_block.data(), m_block.size(), got), "reading", inPath);
        if (got == 0)
            break;
        cipher.transform(m_block.data(), got);
        Check(Files().write(outFd, m_block.data(), got), "writing", outPath);
        done += got;
        m_view.setProgress(done);
    }
    if (flush)
        Check(Files().sync(outFd), "flushing", outPath);
    Check(output.close(), "closing", outPath);
    Check(input.close(), "closing", inPath);
    level.keyIndex = cipher.keyIndex();
}

std::string FailureMessage(Direction direction, const IoError& error)
{
    return std::string(direction == Direction::Convert ? "Converting" : "Deconverting") + " stopped at \""
        + error.path() + "\" while " + error.action() + ": " + error.status().reason() + " (error "
        + std::to_string(error.code()) + ").";
}

} // namespace

std::string BusyText(Direction direction, const std::string& path)
{
    return (direction == Direction::Convert ? "Converting " : "Deconverting ") + path;
}

std::string ExchangingText(const std::string& path)
{
    return "Exchanging " + path;
}

RunResult ConvertFiles(
    const std::string& maskPath, Direction direction, const RunSettings& settings, RunView& view)
{
    if (settings.code.empty() && !settings.useFileName && !settings.useFolderName)
        return {};
    Run run(direction, settings, view);
    try {
        run.walk(CollapseSeparators(maskPath));
    } catch (const IoError& error) {
        view.showIdle();
        return RunResult { false, error.code(), error.path(), FailureMessage(direction, error) };
    } catch (const std::bad_alloc&) {
        view.showIdle();
        return RunResult { false, 8, maskPath, "Not enough memory to go on with the run." };
    } catch (const std::exception& error) {
        view.showIdle();
        return RunResult { false, 100, maskPath, std::string("The run stopped: ") + error.what() };
    }
    return {};
}

} // namespace tessarin::engine
