#include "fileio/lease_posix.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tessarin::fileio {

namespace {

// SIGIO, the default notice of a break, would end the program; a real-time signal carries the
// descriptor whose lease is broken.
int BreakSignal()
{
    return SIGRTMIN;
}

// Gives the file up at once, so that the writer's open goes on without waiting out the system's
// lease-break time. Whether the lease was broken is asked of the kernel later (F_GETLEASE), which
// also knows of a break whose signal has not arrived yet. fcntl is async-signal-safe.
void ReleaseBrokenLease(int, siginfo_t* info, void*)
{
    const int saved = errno;
    ::fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
    errno = saved;
}

bool BreakHandlerInstalled()
{
    static const bool installed = [] {
        struct sigaction action
        {
        };
        action.sa_sigaction = ReleaseBrokenLease;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        return ::sigaction(BreakSignal(), &action, nullptr) == 0;
    }();
    return installed;
}

// EACCES: not the user's own file and no CAP_LEASE; EINVAL: a file system without leases (NFS,
// FUSE) or leases disabled (fs.leases-enable=0); ENOSYS: a kernel without them.
bool NoLeaseHere(int err)
{
    return err == EACCES || err == EINVAL || err == ENOSYS;
}

} // namespace

Status TakeReadLease(const std::string& path, int& leased)
{
    leased = -1;
    // Without the handler a break would end the program: the file goes on without a lease.
    if (!BreakHandlerInstalled())
        return {};
    int fd = -1;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Status::fromSystem(errno, Access::Reading);
    if (::fcntl(fd, F_SETSIG, BreakSignal()) == 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        leased = fd;
        return {};
    }
    const int err = errno;
    ::close(fd);
    if (err == EAGAIN)
        return Status::refusal(ResultCode::AccessDenied, err, "another program has it open for writing");
    if (NoLeaseHere(err))
        return {};
    return Status::fromSystem(err, Access::Reading);
}

Status CheckReadLease(int leased)
{
    const int type = ::fcntl(leased, F_GETLEASE);
    if (type < 0)
        return Status::fromSystem(errno, Access::Reading);
    if (type == F_RDLCK)
        return {};
    return Status::refusal(ResultCode::AccessDenied, EAGAIN,
        "another program opened it for writing while it was being converted; it is left as it is");
}

} // namespace tessarin::fileio
