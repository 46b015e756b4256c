/* The child program of the process tests.
 *   args A B ...  writes each argument followed by a NUL byte to standard output
 *   exit N        ends with exit status N
 *   cwd           writes the working folder
 *   fds           writes the numbers of the open descriptors above 2, one per line
 *   err TEXT      writes TEXT to standard error
 *   wait          waits for a signal
 */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  const char* mode = argv[1];
  if (strcmp(mode, "args") == 0) {
    for (int i = 2; i < argc; ++i) fwrite(argv[i], 1, strlen(argv[i]) + 1, stdout);
    return 0;
  }
  if (strcmp(mode, "exit") == 0 && argc > 2) return atoi(argv[2]);
  if (strcmp(mode, "cwd") == 0) {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return 101;
    fputs(buf, stdout);
    return 0;
  }
  if (strcmp(mode, "fds") == 0) {
    DIR* d = opendir("/proc/self/fd");
    if (!d) return 102;
    int self = dirfd(d);
    struct dirent* e;
    while ((e = readdir(d)) != NULL) {
      if (e->d_name[0] == '.') continue;
      int fd = atoi(e->d_name);
      if (fd > 2 && fd != self) printf("%d\n", fd);
    }
    closedir(d);
    return 0;
  }
  if (strcmp(mode, "err") == 0 && argc > 2) {
    fputs(argv[2], stderr);
    return 0;
  }
  if (strcmp(mode, "wait") == 0) {
    for (;;) pause();
  }
  return 100;
}
