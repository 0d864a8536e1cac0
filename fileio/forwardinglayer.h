// A file layer that hands every operation on to another one (the platform's by default). Tests
// derive from it, override the operations they want to fail, and install it with ScopedFileLayer.
#pragma once

#include "fileio/filelayer.h"

namespace tessarin::fileio {

// Each override passes its arguments unchanged to m_inner and returns the inner layer's result, so
// out parameters hold whatever the inner layer left in them, on success or failure. A derived
// class can override one operation and still reach the inner layer by calling the base-class
// version.
class ForwardingFileLayer : public FileLayer
{
public:
    // The inner layer is held by reference, not owned or copied, so it must outlive this object.
    // The default binds to the layer PlatformFiles() returns.
    explicit ForwardingFileLayer(FileLayer& inner = PlatformFiles())
        : m_inner(inner)
    {
    }

    // This layer never touches handle itself, so after a failed open it holds exactly what the
    // inner layer wrote.
    Status openExisting(const std::string& path, NativeHandle& handle) override
    {
        return m_inner.openExisting(path, handle);
    }
    Status create(const std::string& path, NativeHandle& handle) override
    {
        return m_inner.create(path, handle);
    }
    Status openForReading(const std::string& path, NativeHandle& handle) override
    {
        return m_inner.openForReading(path, handle);
    }
    Status mayWrite(const std::string& path) override { return m_inner.mayWrite(path); }
    // hold is an out parameter. Whatever handle the inner layer fills in is later passed by value
    // to checkHold.
    Status holdOriginal(const std::string& path, NativeHandle& hold) override
    {
        return m_inner.holdOriginal(path, hold);
    }
    Status checkHold(NativeHandle hold) override { return m_inner.checkHold(hold); }
    Status createExclusive(const std::string& path, NativeHandle& handle) override
    {
        return m_inner.createExclusive(path, handle);
    }
    Status openLog(const std::string& path, NativeHandle& handle) override
    {
        return m_inner.openLog(path, handle);
    }
    // path is an output as well as handle: the inner layer reports the name it chose inside
    // folder.
    Status createTemporary(const std::string& folder, std::string& path, NativeHandle& handle) override
    {
        return m_inner.createTemporary(folder, path, handle);
    }
    Status createUnnamed(const std::string& folder, NativeHandle& handle) override
    {
        return m_inner.createUnnamed(folder, handle);
    }
    // The handle goes by value here, so renaming or linking it cannot change the caller's handle.
    Status nameUnnamed(NativeHandle handle, const std::string& path, LinkVia via) override
    {
        return m_inner.nameUnnamed(handle, path, via);
    }
    Status seek(NativeHandle handle, std::int64_t position) override
    {
        return m_inner.seek(handle, position);
    }
    // got is written only by the inner layer. A wrapper that fails a read early should set got
    // itself, or it keeps the caller's prior value.
    Status read(NativeHandle handle, void* buffer, std::size_t size, std::size_t& got) override
    {
        return m_inner.read(handle, buffer, size, got);
    }
    Status write(NativeHandle handle, const void* buffer, std::size_t size) override
    {
        return m_inner.write(handle, buffer, size);
    }
    Status sync(NativeHandle handle) override { return m_inner.sync(handle); }
    Status startWriteback(NativeHandle handle, std::int64_t offset, std::int64_t length) override
    {
        return m_inner.startWriteback(handle, offset, length);
    }
    Status close(NativeHandle handle) override { return m_inner.close(handle); }
    Status fileInfo(NativeHandle handle, FileInfo& info) override { return m_inner.fileInfo(handle, info); }
    Status pathInfo(const std::string& path, FileInfo& info, bool followLinks) override
    {
        return m_inner.pathInfo(path, info, followLinks);
    }
    Status setOwner(NativeHandle handle, std::uint32_t owner, std::uint32_t group) override
    {
        return m_inner.setOwner(handle, owner, group);
    }
    Status setMode(NativeHandle handle, std::uint32_t mode) override { return m_inner.setMode(handle, mode); }
    Status listAttributes(const std::string& path, std::vector<std::string>& names) override
    {
        return m_inner.listAttributes(path, names);
    }
    // These two overloads share one name. If a derived class overrides only one, the other is
    // hidden when called through the derived type unless it adds using
    // ForwardingFileLayer::readAttribute.
    Status readAttribute(
        const std::string& path, const std::string& name, std::string& value, bool& found) override
    {
        return m_inner.readAttribute(path, name, value, found);
    }
    Status readAttribute(
        NativeHandle handle, const std::string& name, std::string& value, bool& found) override
    {
        return m_inner.readAttribute(handle, name, value, found);
    }
    Status writeAttribute(NativeHandle handle, const std::string& name, const std::string& value) override
    {
        return m_inner.writeAttribute(handle, name, value);
    }
    Status rename(const std::string& from, const std::string& to) override
    {
        return m_inner.rename(from, to);
    }
    Status syncFolder(const std::string& folder) override { return m_inner.syncFolder(folder); }
    Status openFileSystemFlush(const std::string& folder, NativeHandle& handle) override
    {
        return m_inner.openFileSystemFlush(folder, handle);
    }
    Status flushFileSystem(NativeHandle handle) override { return m_inner.flushFileSystem(handle); }
    Status lockFolder(const std::string& folder, NativeHandle& lockHandle) override
    {
        return m_inner.lockFolder(folder, lockHandle);
    }
    // identity is filled by the inner layer. runGone below takes such a string as input and
    // reports through gone.
    Status runIdentity(std::string& identity) override { return m_inner.runIdentity(identity); }
    Status runGone(const std::string& identity, bool& gone) override
    {
        return m_inner.runGone(identity, gone);
    }
    Status listTemporaries(const std::string& folder, std::vector<std::string>& names) override
    {
        return m_inner.listTemporaries(folder, names);
    }
    Status remove(const std::string& path) override { return m_inner.remove(path); }
    Status renameNoReplace(const std::string& from, const std::string& to) override
    {
        return m_inner.renameNoReplace(from, to);
    }
    // This returns a plain string rather than a Status, so a derived layer can only signal a
    // missing home folder through the value, for example an empty string.
    std::string homeFolder() override { return m_inner.homeFolder(); }
    Status fileSize(const std::string& path, std::int64_t& size) override
    {
        return m_inner.fileSize(path, size);
    }
    Status readDirectory(const std::string& folder, std::vector<DirEntry>& entries) override
    {
        return m_inner.readDirectory(folder, entries);
    }
    // This reports through a bool rather than a Status, unlike most operations here.
    bool entryKind(const std::string& path, EntryKind& kind) override
    {
        return m_inner.entryKind(path, kind);
    }
    Status resolve(const std::string& path, std::string& resolved) override
    {
        return m_inner.resolve(path, resolved);
    }
    Status lockingText(const std::string& text, std::string& bytes) override
    {
        return m_inner.lockingText(text, bytes);
    }
    // This returns a count, not a Status, so an override changes the limit the caller sees
    // directly.
    std::size_t openFilesAllowed() override { return m_inner.openFilesAllowed(); }

private:
    // As a reference member it is fixed at construction, which also deletes the implicit copy
    // assignment of this class.
    FileLayer& m_inner;
};

} // namespace tessarin::fileio
