// The floor of the benchmark: the least a program that rewrites files safely has to do. Each file
// is copied to a new temporary file in its own folder, the copy is flushed, given the file's
// permission bits and renamed over the file, and the folder is flushed. No transform at all.
// Usage: floor_rewrite PATH...   (a file, or a folder: each of its regular files, read up front)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Owns one descriptor.
class Fd
{
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool closeNow()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

[[noreturn]] void Fail(const char* action, const std::string& path)
{
    std::fprintf(stderr, "floor_rewrite: %s %s: %s\n", action, path.c_str(), std::strerror(errno));
    std::exit(1);
}

std::string FolderOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void Rewrite(const std::string& path, std::vector<char>& buffer)
{
    Fd input(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info
    {
    };
    if (input.get() < 0 || ::fstat(input.get(), &info) != 0)
        Fail("opening", path);
    const std::string folder = FolderOf(path);
    std::string temporary = folder + "/.floor-XXXXXX";
    Fd output(::mkostemp(temporary.data(), O_CLOEXEC));
    if (output.get() < 0)
        Fail("creating a temporary file for", path);
    for (;;) {
        const ssize_t got = ::read(input.get(), buffer.data(), buffer.size());
        if (got < 0)
            Fail("reading", path);
        if (got == 0)
            break;
        for (ssize_t written = 0; written < got;) {
            const ssize_t n
                = ::write(output.get(), buffer.data() + written, static_cast<std::size_t>(got - written));
            if (n < 0)
                Fail("writing", temporary);
            written += n;
        }
    }
    if (::fsync(output.get()) != 0 || ::fchmod(output.get(), info.st_mode & 07777) != 0 || !output.closeNow())
        Fail("flushing", temporary);
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        Fail("renaming over", path);
    Fd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() < 0 || ::fsync(folderFd.get()) != 0)
        Fail("flushing", folder);
}

std::vector<std::string> FilesOf(const std::string& folder)
{
    std::vector<std::string> paths;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        Fail("reading", folder);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string path = folder + "/" + entry->d_name;
        struct stat info
        {
        };
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            paths.push_back(path);
    }
    ::closedir(dir);
    return paths;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: floor_rewrite PATH...\n");
        return 2;
    }
    std::vector<char> buffer(1 << 20);
    for (int i = 1; i < argc; ++i) {
        struct stat info
        {
        };
        if (::stat(argv[i], &info) != 0)
            Fail("finding", argv[i]);
        if (S_ISDIR(info.st_mode)) {
            for (const std::string& path : FilesOf(argv[i]))
                Rewrite(path, buffer);
        } else {
            Rewrite(argv[i], buffer);
        }
    }
    return 0;
}
