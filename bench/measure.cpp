// Runs one command and writes its wall time and peak resident size to a file.
//
//     brindlemap_measure OUT PROGRAM [ARG...]
//
//     brindlemap_measure --evict DIR
//
// Writes "SECONDS PEAK_KB EXIT_STATUS" to OUT. The command keeps this program's standard
// streams. A script cannot take the peak from its own child: a child forked from an
// interpreter carries the interpreter's resident size into its high-water mark, so the
// interpreter starts this small program and this program starts the command.
//
// --evict drops the cached pages of every file and directory below DIR (symbolic links are not
// followed) for a cold run: each file is first written back, since only clean pages can be
// dropped, then posix_fadvise(POSIX_FADV_DONTNEED). A script doing this for a million files
// would take longer than the runs it prepares.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

int evictone(const char* path, const struct stat*, int type, FTW*) {
  if (type != FTW_F && type != FTW_D) return 0;
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (type == FTW_D ? O_DIRECTORY : 0));
  if (fd < 0) return 0;  // gone or unreadable: nothing of it to drop
  if (type == FTW_F) fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--evict") == 0) {
    if (nftw(argv[2], evictone, 64, FTW_PHYS | FTW_MOUNT) != 0) {
      std::perror(argv[2]);
      return 2;
    }
    return 0;
  }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT PROGRAM [ARG...]\n", argv[0]);
        return 2;
    }
    timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return 2;
    }
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "%s: %s\n", argv[2], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) {
            std::perror("wait4");
            return 2;
        }
    clock_gettime(CLOCK_MONOTONIC, &end);
    double seconds = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    FILE* out = std::fopen(argv[1], "w");
    if (!out || std::fprintf(out, "%.9f %ld %d\n", seconds, usage.ru_maxrss, code) < 0 ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    return 0;
}
