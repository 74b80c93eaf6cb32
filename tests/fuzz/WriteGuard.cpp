// The fuzz targets' fence: every libc call that creates, changes or removes a file,
// and every program start, passes here first. A change outside the allowed folder
// (FUZZ_ROOT, else TMPDIR, else /tmp) aborts, so libFuzzer keeps the input that
// caused it; program starts are refused (the call fails as for a missing program).
// These definitions take the place of libc's for the whole process; the real calls
// are found with dlsym(RTLD_NEXT).
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <initializer_list>

namespace {

// The allowed folder, resolved through realpath when it exists and without a trailing slash; a
// length of 0 means it is not set up yet.
char g_root[4096];
size_t g_rootLen = 0;

void initRoot()
{
    // Set up on the first check only; later calls return at once.
    if (g_rootLen)
        return;
    const char *root = getenv("FUZZ_ROOT");
    if (!root || !*root)
        root = getenv("TMPDIR");
    if (!root || !*root)
        root = "/tmp";
    // A root that does not exist keeps its text as given, cut to 4095 characters.
    if (!realpath(root, g_root)) {
        strncpy(g_root, root, sizeof g_root - 1);
        g_root[sizeof g_root - 1] = 0;
    }
    g_rootLen = strlen(g_root);
    // Trailing slashes go so the prefix test in allowed sees "/tmp" for "/tmp/"; a lone "/" is
    // kept.
    while (g_rootLen > 1 && g_root[g_rootLen - 1] == '/')
        g_root[--g_rootLen] = 0;
}

// Writes up to three strings to standard error with plain write calls, none of which this file
// wraps, and stops at the first failed write.
void say(const char *a, const char *b = "", const char *c = "")
{
    for (const char *s : {a, b, c})
        if (write(2, s, strlen(s)) < 0)
            return;
}

// The absolute form of `path` (relative to dirfd or the working folder), with the
// existing part of its folder resolved through symbolic links and "." / ".." folded.
void absolute(int dirfd, const char *path, char *out, size_t size)
{
    char joined[8192];
    if (path[0] == '/') {
        snprintf(joined, sizeof joined, "%s", path);
    } else {
        // A relative path is joined to the working folder, or to the folder the descriptor names;
        // if that cannot be read, the base stays empty and the path counts from "/".
        char base[4096] = "";
        if (dirfd == AT_FDCWD) {
            if (!getcwd(base, sizeof base))
                base[0] = 0;
        } else {
            char link[64];
            snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
            const ssize_t n = readlink(link, base, sizeof base - 1);
            // readlink does not end its text with a zero and returns -1 on failure; both cases are
            // ended here.
            base[n > 0 ? n : 0] = 0;
        }
        snprintf(joined, sizeof joined, "%s/%s", base, path);
    }
    // Fold "." and ".." by words.
    char folded[8192] = "";
    size_t len = 0;
    // strtok_r skips empty words, so "//" collapses too: "/tmp/a/../b/./c" folds to "/tmp/b/c".
    for (char *save = nullptr, *w = strtok_r(joined, "/", &save); w; w = strtok_r(nullptr, "/", &save)) {
        if (!strcmp(w, "."))
            continue;
        if (!strcmp(w, "..")) {
            // ".." drops the last word and its slash: "/tmp/a" (len 6) steps back to len 5, then
            // 4, giving "/tmp"; above the root len stays 0.
            while (len > 0 && folded[len - 1] != '/')
                --len;
            if (len > 0)
                --len;
            folded[len] = 0;
            continue;
        }
        // snprintf returns the length it wanted, so on overflow len is held at the buffer's end.
        len += snprintf(folded + len, sizeof folded - len, "/%s", w);
        if (len >= sizeof folded)
            len = sizeof folded - 1;
    }
    // Everything folded away, as for "/..", leaves the root "/".
    if (!len)
        snprintf(folded, sizeof folded, "/");
    // The longest existing folder above the entry, through its links.
    char head[8192];
    snprintf(head, sizeof head, "%s", folded);
    // Walks up from the folder holding the entry: the first prefix realpath accepts is replaced by
    // its real form and the rest is kept. With /tmp/l linking to /var/x, "/tmp/l/new" becomes
    // "/var/x/new". The last word is never resolved, so an entry is judged by where it lies.
    char *cut = strrchr(head, '/');
    while (cut) {
        *cut = 0;
        char real[4096];
        // A cut at the first slash leaves head empty, which stands for "/".
        if (realpath(head[0] ? head : "/", real)) {
            // A real path of "/" adds nothing, so the result does not start with "//".
            snprintf(out, size, "%s%s", strcmp(real, "/") ? real : "", folded + (cut - head));
            return;
        }
        cut = strrchr(head, '/');
    }
    // Nothing resolved, not even "/": the folded text is used as it is.
    snprintf(out, size, "%s", folded);
}

bool allowed(int dirfd, const char *path)
{
    // A null path is let through so that the real call returns its own error.
    if (!path)
        return true; // the real call reports it
    initRoot();
    char abs[8192];
    absolute(dirfd, path, abs, sizeof abs);
    if (!strcmp(abs, "/dev/null"))
        return true;
    // The character after the prefix must be "/" or the end: with root "/tmp/fuzz", "/tmp/fuzzer"
    // is refused.
    return strncmp(abs, g_root, g_rootLen) == 0 && (abs[g_rootLen] == '/' || abs[g_rootLen] == 0);
}

void check(int dirfd, const char *path, const char *what)
{
    if (allowed(dirfd, path))
        return;
    // The path is resolved again only to print it before aborting.
    char abs[8192];
    absolute(dirfd, path, abs, sizeof abs);
    say("==WriteGuard== ", what, " outside the allowed folder: ");
    say(abs, "\n");
    abort();
}

bool writes(int flags)
{
    // O_RDONLY is 0, so any of these bits marks an open that can change the file; reading opens
    // pass unchecked.
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
}

template <typename F>
F real(const char *name)
{
    // The next definition after this one, normally libc's; each wrapper keeps it in a
    // function-local static, so it is looked up once.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int refuseStart(const char *file)
{
    say("==WriteGuard== program start refused: ", file ? file : "?", "\n");
    // Fails the way the exec calls report failure: -1 with errno set.
    errno = EACCES;
    return -1;
}

} // namespace

// The mode is read from the variable arguments only when O_CREAT or O_TMPFILE is set, because only
// then is one passed; otherwise 0 is forwarded.
#define MODE_ARG(flags)                                                                                           \
    mode_t mode = 0;                                                                                              \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                                                        \
        va_list ap;                                                                                               \
        va_start(ap, flags);                                                                                      \
        mode = mode_t(va_arg(ap, int));                                                                           \
        va_end(ap);                                                                                               \
    }

extern "C" {

int open(const char *path, int flags, ...)
{
    MODE_ARG(flags)
    if (writes(flags))
        check(AT_FDCWD, path, "open");
    static auto fn = real<int (*)(const char *, int, ...)>("open");
    return fn(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    MODE_ARG(flags)
    if (writes(flags))
        check(AT_FDCWD, path, "open");
    static auto fn = real<int (*)(const char *, int, ...)>("open64");
    return fn(path, flags, mode);
}

// glibc's checked form of open, used in fortified builds; it takes no mode, so it needs its own
// wrapper.
int __open_2(const char *path, int flags)
{
    if (writes(flags))
        check(AT_FDCWD, path, "open");
    static auto fn = real<int (*)(const char *, int)>("__open_2");
    return fn(path, flags);
}

int __open64_2(const char *path, int flags)
{
    if (writes(flags))
        check(AT_FDCWD, path, "open");
    static auto fn = real<int (*)(const char *, int)>("__open64_2");
    return fn(path, flags);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    MODE_ARG(flags)
    if (writes(flags))
        check(dirfd, path, "open");
    static auto fn = real<int (*)(int, const char *, int, ...)>("openat");
    return fn(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    MODE_ARG(flags)
    if (writes(flags))
        check(dirfd, path, "open");
    static auto fn = real<int (*)(int, const char *, int, ...)>("openat64");
    return fn(dirfd, path, flags, mode);
}

int creat(const char *path, mode_t mode)
{
    check(AT_FDCWD, path, "creat");
    static auto fn = real<int (*)(const char *, mode_t)>("creat");
    return fn(path, mode);
}

int creat64(const char *path, mode_t mode)
{
    check(AT_FDCWD, path, "creat");
    static auto fn = real<int (*)(const char *, mode_t)>("creat64");
    return fn(path, mode);
}

FILE *fopen(const char *path, const char *mode)
{
    // "w", "a" or "+" anywhere in the mode writes, so "rb+" is checked and "r" or "rb" is not.
    if (mode && strpbrk(mode, "wa+"))
        check(AT_FDCWD, path, "fopen");
    static auto fn = real<FILE *(*)(const char *, const char *)>("fopen");
    return fn(path, mode);
}

FILE *fopen64(const char *path, const char *mode)
{
    if (mode && strpbrk(mode, "wa+"))
        check(AT_FDCWD, path, "fopen");
    static auto fn = real<FILE *(*)(const char *, const char *)>("fopen64");
    return fn(path, mode);
}

int rename(const char *from, const char *to)
{
    // Both names are checked: a move changes the folder it leaves as well as the one it enters.
    check(AT_FDCWD, from, "rename");
    check(AT_FDCWD, to, "rename");
    static auto fn = real<int (*)(const char *, const char *)>("rename");
    return fn(from, to);
}

int renameat(int fromfd, const char *from, int tofd, const char *to)
{
    check(fromfd, from, "rename");
    check(tofd, to, "rename");
    static auto fn = real<int (*)(int, const char *, int, const char *)>("renameat");
    return fn(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned flags)
{
    check(fromfd, from, "rename");
    check(tofd, to, "rename");
    static auto fn = real<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
    return fn(fromfd, from, tofd, to, flags);
}

int unlink(const char *path)
{
    check(AT_FDCWD, path, "unlink");
    static auto fn = real<int (*)(const char *)>("unlink");
    return fn(path);
}

int unlinkat(int dirfd, const char *path, int flags)
{
    check(dirfd, path, "unlink");
    static auto fn = real<int (*)(int, const char *, int)>("unlinkat");
    return fn(dirfd, path, flags);
}

int rmdir(const char *path)
{
    check(AT_FDCWD, path, "rmdir");
    static auto fn = real<int (*)(const char *)>("rmdir");
    return fn(path);
}

int mkdir(const char *path, mode_t mode)
{
    check(AT_FDCWD, path, "mkdir");
    static auto fn = real<int (*)(const char *, mode_t)>("mkdir");
    return fn(path, mode);
}

int mkdirat(int dirfd, const char *path, mode_t mode)
{
    check(dirfd, path, "mkdir");
    static auto fn = real<int (*)(int, const char *, mode_t)>("mkdirat");
    return fn(dirfd, path, mode);
}

int link(const char *from, const char *to)
{
    // Only the new name is checked; the existing file is only named as the source.
    check(AT_FDCWD, to, "link");
    static auto fn = real<int (*)(const char *, const char *)>("link");
    return fn(from, to);
}

int linkat(int fromfd, const char *from, int tofd, const char *to, int flags)
{
    check(tofd, to, "link");
    static auto fn = real<int (*)(int, const char *, int, const char *, int)>("linkat");
    return fn(fromfd, from, tofd, to, flags);
}

int symlink(const char *target, const char *path)
{
    // Only the place of the new link is checked; the target is stored as given.
    check(AT_FDCWD, path, "symlink");
    static auto fn = real<int (*)(const char *, const char *)>("symlink");
    return fn(target, path);
}

int symlinkat(const char *target, int dirfd, const char *path)
{
    check(dirfd, path, "symlink");
    static auto fn = real<int (*)(const char *, int, const char *)>("symlinkat");
    return fn(target, dirfd, path);
}

int truncate(const char *path, off_t length)
{
    check(AT_FDCWD, path, "truncate");
    static auto fn = real<int (*)(const char *, off_t)>("truncate");
    return fn(path, length);
}

int truncate64(const char *path, off64_t length)
{
    check(AT_FDCWD, path, "truncate");
    static auto fn = real<int (*)(const char *, off64_t)>("truncate64");
    return fn(path, length);
}

int chmod(const char *path, mode_t mode)
{
    check(AT_FDCWD, path, "chmod");
    static auto fn = real<int (*)(const char *, mode_t)>("chmod");
    return fn(path, mode);
}

int utime(const char *path, const struct utimbuf *times)
{
    check(AT_FDCWD, path, "utime");
    static auto fn = real<int (*)(const char *, const struct utimbuf *)>("utime");
    return fn(path, times);
}

int utimes(const char *path, const struct timeval times[2])
{
    check(AT_FDCWD, path, "utimes");
    static auto fn = real<int (*)(const char *, const struct timeval *)>("utimes");
    return fn(path, times);
}

// None of these run anything; the path is not checked, only printed.
int execve(const char *path, char *const[], char *const[]) { return refuseStart(path); }
int execv(const char *path, char *const[]) { return refuseStart(path); }
int execvp(const char *file, char *const[]) { return refuseStart(file); }
int execvpe(const char *file, char *const[], char *const[]) { return refuseStart(file); }

int posix_spawn(pid_t *, const char *path, const posix_spawn_file_actions_t *, const posix_spawnattr_t *,
                char *const[], char *const[])
{
    refuseStart(path);
    // posix_spawn returns its error number instead of setting errno, and the pid is left unset.
    return EACCES;
}

int posix_spawnp(pid_t *, const char *file, const posix_spawn_file_actions_t *, const posix_spawnattr_t *,
                 char *const[], char *const[])
{
    refuseStart(file);
    return EACCES;
}

} // extern "C"
