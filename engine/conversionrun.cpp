#include "engine/conversionrun.h"

#include "engine/bytecipher.h"
#include "engine/exchange.h"
#include "engine/runrules.h"
#include "fileio/filelayer.h"
#include "fileio/records.h"
#include "fileio/safereplace.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace tessarin::engine {

using fileio::BackgroundWork;
using fileio::DirEntry;
using fileio::EntryKind;
using fileio::FileHandle;
using fileio::FileInfo;
using fileio::Files;
using fileio::FolderLock;
using fileio::IoError;
using fileio::ReplaceBatch;
using fileio::ResultCode;
using fileio::SafeReplace;
using fileio::Status;
using fileio::ThrowIfFailed;

namespace {

// Large blocks keep the system calls few; the output does not depend on the block size.
constexpr std::size_t kBlockSize = 1 << 20;

// The bytes a "File locking" option appends for a name or a folder path. A name the code's
// character set cannot hold (Windows: outside the ANSI code page) cannot build the code that the
// option promises, so the run stops at that file.
std::string LockingText(const std::string& text, const char* option, const std::string& shownPath)
{
    std::string bytes;
    const Status converted = Files().lockingText(text, bytes);
    if (!converted.ok())
        throw IoError(Status::refusal(converted.code, converted.sysError,
                          "\"" + text + "\" " + converted.reason() + ", which \"" + option + "\" needs"),
            "building its code", shownPath);
    return bytes;
}

// Runs work that adds copies to the batch, then commits them. When the work fails or is
// interrupted, the copies already complete are committed all the same before the failure goes on
// up; should that commit fail too, its failure, at an earlier file, is the one told.
template <typename Work> void CommitAfterFailure(ReplaceBatch& batch, const Work& work)
{
    try {
        work();
    } catch (...) {
        batch.commit();
        throw;
    }
    batch.commit();
}

// Whether path names one of the run's temporary files beside file.
bool IsTemporaryOf(const std::string& path, const std::string& file)
{
    const std::string name = fileio::NamePart(path);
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
    const std::vector<std::string>& notes() const { return m_notes; }

private:
    // The state of one folder level; every sub-folder starts its own from the typed code.
    struct Level
    {
        std::string code;
        std::int32_t keyIndex = 0;
    };

    void walkFolder(Level& level, const std::string& folderPath, const std::string& mask);
    void handleFile(Level& level, const std::string& folderPath, const std::string& name,
        const Target& target, ReplaceBatch& batch);
    void convertFile(Level& level, const Target& target, FileHandle& hold, FileHandle& input,
        const FileInfo& original, ReplaceBatch& batch);
    // Each stage writes the file's new content into the replacement's temporary file.
    void cipherStage(Level& level, const std::string& path, FileHandle& input, std::uint64_t size,
        SafeReplace& replacement);
    void exchangeStage(Level& level, const Target& target, std::uint64_t size, SafeReplace& replacement);
    bool exchanging() const { return m_settings.algorithm == Algorithm::Exchange; }
    bool weighted() const { return m_settings.algorithm != Algorithm::Original; }

    Direction m_direction;
    const RunSettings& m_settings;
    RunView& m_view;
    std::vector<std::uint8_t> m_block;
    std::vector<std::string> m_notes;
    BackgroundWork m_work; // the batches' flushes, and closing the files they replaced
};

// Files in the form of the run's temporary copies that no run made are never removed; the user
// hears of them, since they may hold what a copy of a killed run held.
void NoteUnknownLeftovers(const FolderLock& lock, const std::string& target, std::vector<std::string>& notes)
{
    for (const std::string& path : lock.unknownLeftovers())
        if (path != target)
            notes.push_back("\"" + path
                + "\" is named like a temporary copy of Tessarin, but Tessarin did not make it; it is "
                  "left as it is.");
}

void Run::walk(const std::string& maskPath)
{
    Level level { m_settings.code, 0 };
    const std::string folderPath = fileio::DirectoryPart(maskPath);
    const std::string mask = fileio::NamePart(maskPath);

    // A name chosen with Select File may itself hold '*' or '?': an existing file of exactly that
    // path is the target alone, never a pattern.
    EntryKind kind = EntryKind::Other;
    const bool exists = Files().entryKind(maskPath, kind);
    if (IsSingleTarget(mask, exists)) {
        if (!exists) {
            // Nothing to do only when there is nothing there; a target that cannot be reached (a
            // path too long, a folder that may not be searched) stops the run.
            FileInfo none;
            const Status looked = Files().pathInfo(maskPath, none, false);
            if (!looked.ok() && !fileio::IsGone(looked))
                ThrowIfFailed(looked, "looking for", maskPath);
            return;
        }
        Target target { maskPath, maskPath };
        if (kind == EntryKind::Other) {
            // A link chosen as the target converts the file it points to; the link stays.
            FileInfo pointed;
            if (!Files().pathInfo(maskPath, pointed).ok() || pointed.kind != EntryKind::File)
                return;
            ThrowIfFailed(Files().resolve(maskPath, target.ioPath), "resolving the link", maskPath);
        } else if (kind != EntryKind::File) {
            return;
        }
        const std::string folder = fileio::FolderOf(target.ioPath);
        const FolderLock lock(folder);
        NoteUnknownLeftovers(lock, target.ioPath, m_notes);
        ReplaceBatch batch(folder, m_work);
        CommitAfterFailure(batch, [&] { handleFile(level, folderPath, mask, target, batch); });
        return;
    }
    walkFolder(level, folderPath, mask);
}

void Run::walkFolder(Level& level, const std::string& folderPath, const std::string& mask)
{
    std::vector<DirEntry> entries;
    Status listed = Files().readDirectory(folderPath, entries);
    if (fileio::IsGone(listed))
        return; // the folder is gone: nothing matches
    const std::string folder = folderPath.empty() ? "." : folderPath;
    // Anything else, a path too long to reach among them, stops the run: its files are not done.
    ThrowIfFailed(listed, "reading the folder", folder);
    const FolderLock lock(folder);
    NoteUnknownLeftovers(lock, {}, m_notes);
    ReplaceBatch batch(folder, m_work);

    CommitAfterFailure(batch, [&] {
        for (const DirEntry& entry : entries) {
            if (!fileio::MatchesMask(entry.name, mask))
                continue;
            if (entry.kind == EntryKind::Directory) {
                if (WalksInto(entry.name, m_view.includeSubfolders())) {
                    // Files are committed in walk order: this folder's before the sub-folder's.
                    batch.commit();
                    walk(fileio::JoinPath(fileio::JoinPath(folderPath, entry.name), mask));
                }
            } else if (entry.kind == EntryKind::File) {
                const std::string path = fileio::JoinPath(folderPath, entry.name);
                handleFile(level, folderPath, entry.name, Target { path, path }, batch);
                // Its flushes are waited for while the next files are written.
                if (batch.full())
                    batch.startCommit();
            }
        }
    });
}

void Run::handleFile(Level& level, const std::string& folderPath, const std::string& name,
    const Target& target, ReplaceBatch& batch)
{
    if (m_settings.useFileName)
        level.code += LockingText(name, "Add file name to the code", target.shownPath);
    if (m_settings.useFolderName)
        level.code += LockingText(folderPath, "Add folder name to the code", target.shownPath);

    FileInfo original;
    ThrowIfFailed(Files().pathInfo(target.ioPath, original), "reading the size of", target.shownPath);
    if (original.size == 0) {
        // An empty file is its own conversion; the cipher would have restarted the key position.
        level.keyIndex = 1;
        return;
    }
    // The byte algorithms read through one descriptor, so the file checked before the rename is
    // the very file that was read. "Exchange" reads record by record, each access opening the
    // file anew, and is checked against what the file was when it set out.
    // The file is held against writers from before its first byte is read until its rename: what
    // another program wrote to it meanwhile would go to the replaced file and be lost. Every open
    // of it until then is read-only, as a write open would break the hold.
    FileHandle hold;
    FileHandle input;
    if (exchanging()) {
        ThrowIfFailed(fileio::HoldForRecords(target.ioPath, hold), "opening", target.shownPath);
    } else {
        ThrowIfFailed(Files().mayWrite(target.ioPath), "opening", target.shownPath);
        ThrowIfFailed(Files().holdOriginal(target.ioPath, *hold.receive()), "opening", target.shownPath);
        ThrowIfFailed(Files().openForReading(target.ioPath, *input.receive()), "opening", target.shownPath);
        ThrowIfFailed(Files().fileInfo(input.native(), original), "reading the size of", target.shownPath);
    }
    m_view.showBusy(BusyText(m_direction, target.shownPath), static_cast<std::uint64_t>(original.size));
    try {
        convertFile(level, target, hold, input, original, batch);
    } catch (const IoError& error) {
        // The user knows the file, not its temporary copies: name the file, and say what failed.
        if (error.path() == target.shownPath)
            throw;
        if (error.path() == target.ioPath)
            throw IoError(error.status(), error.action(), target.shownPath);
        if (IsTemporaryOf(error.path(), target.ioPath))
            throw IoError(error.status(), error.action() + " its temporary copy", target.shownPath);
        throw IoError(error.status(), error.action() + " \"" + error.path() + "\"", target.shownPath);
    }
    m_view.fileConverted();
    m_view.showIdle();
}

void Run::convertFile(Level& level, const Target& target, FileHandle& hold, FileHandle& input,
    const FileInfo& original, ReplaceBatch& batch)
{
    const auto size = static_cast<std::uint64_t>(original.size);
    auto replacement = std::make_unique<SafeReplace>(target.ioPath, target.shownPath, original);
    replacement->keepHeld(std::move(hold));
    if (exchanging())
        exchangeStage(level, target, size, *replacement);
    else
        cipherStage(level, target.ioPath, input, size, *replacement);
    replacement->copyWritten();
    batch.add(std::move(replacement), size);
}

// The records are exchanged and the cipher applied in the same pass: enciphered in output order
// after the exchange when converting, deciphered where they lie in the input before it when
// deconverting. The bytes are those of the two stages run one after the other.
void Run::exchangeStage(Level& level, const Target& target, std::uint64_t size, SafeReplace& replacement)
{
    const std::string& path = target.ioPath;
    m_view.setStatus(ExchangingText(target.shownPath));

    if (m_direction == Direction::Deconvert) {
        // Deciphering asks whether the file may be written first, so a file that cannot be
        // written fails at once, before anything is created or any record asked for.
        ThrowIfFailed(Files().mayWrite(path), "opening", path);
    }
    // The records are written through the copy's name.
    replacement.begin(fileio::CopyName::AtCreation);
    const std::string& result = replacement.temporaryPath();
    auto progress = [&](std::uint64_t done) {
        replacement.wrote(done);
        m_view.setProgress(done);
    };

    if (m_direction == Direction::Convert) {
        const std::uint64_t exchangedBytes
            = (size + kExchangeRecordSize - 1) / kExchangeRecordSize * kExchangeRecordSize;
        ByteCipher cipher(level.code, true, m_direction, exchangedBytes);
        RecordTransforms encipher { nullptr,
            [&](std::uint64_t at, std::uint8_t* data, std::size_t n) { cipher.transformAt(at, data, n); } };
        ExchangeRecords(path, result, m_direction, size, level.keyIndex, progress, encipher);
        level.keyIndex = KeyIndexAfter(level.code.size(), exchangedBytes);
        m_view.setStatus(BusyText(m_direction, target.shownPath));
    } else {
        level.keyIndex = KeyIndexAfter(level.code.size(), size);
        ByteCipher cipher(level.code, true, m_direction, size);
        RecordTransforms decipher { [&](std::uint64_t at, std::uint8_t* data, std::size_t n) {
                                       cipher.transformAt(at, data, n);
                                   },
            nullptr };
        ExchangeRecords(path, result, m_direction, size, level.keyIndex, progress, decipher);
    }
}

void Run::cipherStage(
    Level& level, const std::string& path, FileHandle& input, std::uint64_t size, SafeReplace& replacement)
{
    replacement.begin();
    const fileio::NativeHandle output = replacement.output().native();

    ByteCipher cipher(level.code, weighted(), m_direction, size);
    m_block.resize(kBlockSize);
    std::uint64_t done = 0;
    // Exactly the bytes that were there when the file was opened: what another program appends
    // meanwhile is left to the change check, which keeps the file as it then is.
    while (done < size) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(m_block.size(), size - done));
        std::size_t got = 0;
        ThrowIfFailed(Files().read(input.native(), m_block.data(), wanted, got), "reading", path);
        if (got == 0)
            break;
        cipher.transform(m_block.data(), got);
        ThrowIfFailed(Files().write(output, m_block.data(), got), "writing its temporary copy", path);
        done += got;
        replacement.wrote(done);
        m_view.setProgress(done);
    }
    ThrowIfFailed(input.close(), "closing", path);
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
    if (KeyIsEmpty(settings))
        return {};
    Run run(direction, settings, view);
    RunResult result;
    try {
        // The target as the platform reads it: on Windows a typed "/" is a "\\"; runs of
        // separators name the same folder as one, and collapsing them keeps the folder the code
        // gets and every path built from it free of doubled separators.
        run.walk(fileio::RegularTarget(maskPath));
    } catch (const IoError& error) {
        view.showIdle();
        result = RunResult { false, error.code(), error.path(), FailureMessage(direction, error), {} };
    } catch (const std::bad_alloc&) {
        view.showIdle();
        result = RunResult { false, CodeNumber(ResultCode::NotEnoughMemory), maskPath,
            "Not enough memory to go on with the run.", {} };
    } catch (const std::exception& error) {
        view.showIdle();
        result = RunResult { false, CodeNumber(ResultCode::DiskRead), maskPath,
            std::string("The run stopped: ") + error.what(), {} };
    }
    result.notes = run.notes();
    return result;
}

} // namespace tessarin::engine
