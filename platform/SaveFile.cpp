/*
 * TSaveFile replaces a file by writing a separate copy beside it and renaming that copy over the
 * target, so the target's name gives either the old content or the complete new one. open()
 * resolves the target and creates the copy. write() gathers bytes in a 64 KiB buffer and sends
 * them out through writeOut(). commit() flushes the rest, syncs, names the copy if it has no name
 * yet, closes it, renames it over the target and syncs the folder. Every failing step goes through
 * fail(), which records the error, sets m_failed and calls dropCopy(), so every later call returns
 * false.
 */
#include "platform/SaveFile.h"

#include "platform/Errors.h"
#include "platform/Logging.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Size of the buffer that gathers bytes before a system write; write() sends a piece of this size
// or more straight to the file after flushing what is buffered.
constexpr qsizetype kBufferBytes = 64 * 1024;
constexpr QLatin1String kCopyMark(".~neu~");
// IsSaveCopyName checks this same count, so the two must change together.
constexpr int kCopyLetters = 6;

QString randomLetters()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QString out;
    for (int i = 0; i < kCopyLetters; ++i)
        out += QLatin1Char(letters[QRandomGenerator::global()->bounded(52)]);
    return out;
}

// The file a path names once its symbolic links are followed; a dangling link names
// the file it would point to.
QString followLinks(const QString &path)
{
    QFileInfo info(path);
    // The 128-hop limit ends a link loop; if the last file reached is still a link, the path is
    // returned as given.
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

} // namespace

bool IsSaveCopyName(const QString &name, const QString &fileName)
{
    // Example: fileName "a.ini" has 5 characters, and the 6-character mark makes head 11, so a
    // copy name has exactly 17 characters.
    const qsizetype head = fileName.size() + kCopyMark.size();
    if (name.size() != head + kCopyLetters || !name.startsWith(fileName)
        || QStringView(name).mid(fileName.size(), kCopyMark.size()) != kCopyMark)
        return false;
    // Only ASCII letters pass, the same set that randomLetters() draws from.
    for (qsizetype i = head; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')))
            return false;
    }
    return true;
}

TSaveFile::TSaveFile(const QString &path) : m_path(path) {}

TSaveFile::~TSaveFile()
{
    dropCopy();
}

bool TSaveFile::open()
{
    // Each object opens once: a second call, or a call after any failure, returns false at once.
    if (m_fd >= 0 || m_failed)
        return false;
    m_target = followLinks(m_path);
    const QByteArray target = QFile::encodeName(m_target);
    struct stat existing {};
    // A missing file is not an error here; it only decides the mode below and whether permission
    // bits are copied.
    const bool exists = ::stat(target.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return fail(QFileDevice::OpenError, EISDIR);
    // A write-protected file stays so, though its folder would allow the rename.
    if (exists && ::access(target.constData(), W_OK) != 0)
        return fail(QFileDevice::PermissionsError, errno);

    // A copy of an existing file starts owner-only and gets the old bits from fchmod below; a new
    // file gets 0666 reduced by the umask.
    const int mode = exists ? 0600 : 0666;
    // Written without a name where the file system allows it, so a process killed
    // while it writes leaves nothing; it gets its name just before the rename.
    if (::access("/proc/self/fd", X_OK) == 0)
        m_fd = ::open(QFile::encodeName(QFileInfo(m_target).absolutePath()).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                      mode);
    // Runs when O_TMPFILE was not tried or failed: the copy is created under its copy name with
    // O_EXCL, and nameCopy takes m_fd from the open's result.
    if (m_fd < 0 && !nameCopy([&](const QByteArray &name) {
            return ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        }))
        return false;
    // The old file's bits, as QSaveFile kept them; a file system without them (a
    // FAT stick) keeps its own.
    if (exists && ::fchmod(m_fd, existing.st_mode & 07777) != 0)
        qCInfo(lcApp) << "permissions not kept:" << m_copy << qt_error_string(errno);
    m_buffer.reserve(kBufferBytes);
    return true;
}

bool TSaveFile::write(const QByteArray &bytes)
{
    if (m_failed || m_fd < 0)
        return false;
    // Example: 60 KiB buffered plus 3 KiB fits (63 ≤ 64) and is only appended; plus 10 KiB does
    // not fit, so the 60 KiB go out first.
    if (m_buffer.size() + bytes.size() <= kBufferBytes) {
        m_buffer += bytes;
        return true;
    }
    if (!writeOut(m_buffer.constData(), m_buffer.size()))
        return false;
    m_buffer.resize(0);
    // A piece as large as the whole buffer or larger skips the buffer; a smaller one starts the
    // now empty buffer.
    if (bytes.size() >= kBufferBytes)
        return writeOut(bytes.constData(), bytes.size());
    m_buffer += bytes;
    return true;
}

bool TSaveFile::commit()
{
    // After cancel(), after a failure or without open(), commit() removes any leftover copy and
    // reports failure.
    if (m_failed || m_fd < 0) {
        dropCopy();
        return false;
    }
    if (!writeOut(m_buffer.constData(), m_buffer.size()))
        return false;
    m_buffer.clear();
    // The data must be on disk before the rename makes it visible under the file's name.
    if (::fdatasync(m_fd) != 0)
        return fail(QFileDevice::WriteError, errno);
    if (m_copy.isEmpty()) {
        // An O_TMPFILE file is reachable only through its descriptor; linking /proc/self/fd/N with
        // AT_SYMLINK_FOLLOW gives it a name in the target's folder.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        if (!nameCopy([&self](const QByteArray &name) {
                return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW);
            }))
            return false;
    }
    // Linux closes the descriptor even when close() is interrupted; the data is
    // synced by then.
    const int fd = m_fd;
    // m_fd is cleared before close(), so dropCopy() called from fail() does not close the
    // descriptor a second time.
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return fail(QFileDevice::WriteError, errno);
    if (::rename(QFile::encodeName(m_copy).constData(), QFile::encodeName(m_target).constData()) != 0)
        return fail(QFileDevice::WriteError, errno);
    // After the rename the copy's name is the target's name, so it is cleared to keep dropCopy()
    // from unlinking the new file.
    m_copy.clear();
    // Recorded here rather than through fail(), because the text already names the folder and no
    // copy is left to drop.
    if (const Result<> synced = SyncFolder(QFileInfo(m_target).absolutePath()); !synced) {
        m_failed = true;
        m_errorKind = QFileDevice::WriteError;
        m_error = synced.error();
        return false;
    }
    return true;
}

bool TSaveFile::nameCopy(const std::function<int(const QByteArray &)> &make)
{
    // Exclusive: a name another writer (or a user) holds is never written into.
    for (int attempt = 0;; ++attempt) {
        const QString copy = m_target + kCopyMark + randomLetters();
        const int result = make(QFile::encodeName(copy));
        if (result >= 0) {
            m_copy = copy;
            if (m_fd < 0)
                m_fd = result;
            return true;
        }
        // Only a taken name (EEXIST) is retried, for 101 attempts at most; the error kind is
        // OpenError while there is no descriptor (the open in open()) and WriteError for the link
        // in commit().
        if (errno != EEXIST || attempt >= 100)
            return fail(m_fd < 0 ? QFileDevice::OpenError : QFileDevice::WriteError, errno);
    }
}

void TSaveFile::cancel()
{
    m_failed = true;
    dropCopy();
}

void TSaveFile::dropCopy()
{
    // Both fields are reset, so repeated calls, such as the destructor's after a failure, do
    // nothing more.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // An unnamed copy has an empty m_copy; closing its descriptor alone discards it.
    if (!m_copy.isEmpty()) {
        ::unlink(QFile::encodeName(m_copy).constData());
        m_copy.clear();
    }
}

bool TSaveFile::writeOut(const char *data, qsizetype size)
{
    // A short write sets no error; writing the rest fails with the reason.
    for (qsizetype done = 0; done < size;) {
        // Each call writes from where the last one stopped; n may be smaller than the bytes asked
        // for.
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(QFileDevice::WriteError, errno);
        // A zero return would make no progress and loop for ever, so it is turned into an I/O
        // error.
        if (n == 0)
            return fail(QFileDevice::WriteError, EIO);
        done += n;
    }
    return true;
}

bool TSaveFile::fail(QFileDevice::FileError kind, int error)
{
    m_failed = true;
    // Disk-full and quota errors get their own kind and a text that names the folder; the folder
    // of m_path is used while m_target is not set.
    if (error == ENOSPC || error == EDQUOT) {
        m_errorKind = QFileDevice::ResourceError;
        m_error = DiskFullText(QFileInfo(m_target.isEmpty() ? m_path : m_target).absolutePath());
    } else {
        m_errorKind = kind;
        m_error = qt_error_string(error);
    }
    dropCopy();
    return false;
}

Result<> SaveWholeFile(const QString &path, const QByteArray &bytes)
{
    TSaveFile file(path);
    // Each step runs only if the one before succeeded; errorString() holds the reason from
    // whichever step failed.
    if (!file.open() || !file.write(bytes) || !file.commit())
        return ResultError(file.errorString());
    return ResultOk;
}

Result<> SyncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // error stays 0 only if both the open and fsync succeed; the descriptor is closed whatever
    // fsync returned.
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::fsync(fd) != 0)
            error = errno;
        ::close(fd);
    }
    if (error != 0)
        return ResultError(QStringLiteral("Das Verzeichnis %1 kann nicht auf den Datenträger geschrieben werden: %2")
                               .arg(folder, qt_error_string(error)));
    return ResultOk;
}
