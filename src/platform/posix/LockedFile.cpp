#include "platform/LockedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/Sys.h"

namespace svo::platform {

using posix::Sys;

LockedFile::~LockedFile() {
    int error = 0;
    Close(error);
}

bool LockedFile::Open(const std::string& path, int& error) {
    int ignored = 0;
    Close(ignored);
    // O_NONBLOCK: a FIFO in the file's place must not stall the program
    // until someone reads it; for a regular file it changes nothing.
    posix::UniqueFd fd(posix::Open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK, 0600));
    if (!fd) {
        error = errno;
        return false;
    }
    struct stat st {};
    if (Sys().fstat(fd.get(), &st) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = EINVAL;
        return false;
    }
    if (posix::Flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        return false;
    }
    // The length counts once the lock is ours: another instance may have
    // been writing until then.
    if (Sys().fstat(fd.get(), &st) != 0) {
        error = errno;
        return false;
    }
    m_nSize = st.st_size;
    m_fd = fd.release();
    error = 0;
    return true;
}

bool LockedFile::Seek(std::int64_t offset, int& error) {
    if (m_fd < 0) {
        error = EBADF;
        return false;
    }
    if (Sys().lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        error = errno;
        return false;
    }
    error = 0;
    return true;
}

bool LockedFile::Write(std::string_view bytes, int& error) {
    if (m_fd < 0) {
        error = EBADF;
        return false;
    }
    if (posix::WriteAll(m_fd, bytes.data(), bytes.size()) != 0) {
        error = errno;
        return false;
    }
    error = 0;
    return true;
}

bool LockedFile::Close(int& error) {
    error = 0;
    if (m_fd < 0) {
        return true;
    }
    // Closing releases the lock with the descriptor.
    const int fd = m_fd;
    m_fd = -1;
    m_nSize = 0;
    if (posix::Close(fd) != 0) {
        error = errno;
        return false;
    }
    return true;
}

} // namespace svo::platform
