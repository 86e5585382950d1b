// The least an install of bench_install.py's generated mod must do, written
// as a plain loop with no checks, for its yardstick line: per component its
// backup folder, the four record files opened at its start (two receive a
// line per copied file), the --args and READLN records and their text twins
// (written with no name until whole, then linked in), and the item and the
// text copied into the override folder. Output goes under floor/.
//
// usage: install_floor N   (run in the generated game folder)
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char buf[8192];

static void need(int ok, const char* what) {
  if (!ok) {
    perror(what);
    exit(1);
  }
}

static void copy(const char* src, const char* dst) {
  int in = open(src, O_RDONLY);
  need(in >= 0, src);
  ssize_t n = read(in, buf, sizeof buf);
  need(n >= 0, src);
  close(in);
  int out = open(dst, O_WRONLY | O_CREAT | O_EXCL, 0666);
  need(out >= 0 && write(out, buf, (size_t)n) == n, dst);
  close(out);
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int n = atoi(argv[1]);
  const char* records[4] = {"UNINSTALL", "MAPPINGS", "MOVE", "OTHER"};
  const char* lists[4] = {"ARGS.%d", "ARGS.%d.TEXT", "READLN.%d", "READLN.%d.TEXT"};
  char a[256], b[256], self[64], name[64];
  need(mkdir("floor", 0777) == 0 && mkdir("floor/backup", 0777) == 0 && mkdir("floor/override", 0777) == 0,
       "floor");
  for (int i = 0; i < n; i++) {
    snprintf(a, sizeof a, "floor/backup/%d", i);
    need(mkdir(a, 0777) == 0, a);
    int fds[4];
    for (int k = 0; k < 4; k++) {
      snprintf(b, sizeof b, "%s/%s.%d", a, records[k], i);
      fds[k] = open(b, O_WRONLY | O_CREAT | O_EXCL, 0666);
      need(fds[k] >= 0, b);
    }
    for (int k = 0; k < 4; k++) {
      int fd = open(a, O_TMPFILE | O_WRONLY, 0666);
      need(fd >= 0, a);
      if (k % 2 == 0) need(write(fd, "LURMOREC\1\0\0\0\2\0\0\0\0", 17) == 17, a);
      snprintf(name, sizeof name, lists[k], i);
      snprintf(b, sizeof b, "%s/%s", a, name);
      snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
      need(linkat(AT_FDCWD, self, AT_FDCWD, b, AT_SYMLINK_FOLLOW) == 0, b);
      close(fd);
    }
    for (int f = 0; f < 2; f++) {
      snprintf(a, sizeof a, f ? "mod/files/f%d.txt" : "mod/files/i%d.itm", i);
      snprintf(b, sizeof b, f ? "floor/override/f%d.txt" : "floor/override/i%d.itm", i);
      copy(a, b);
      snprintf(b, sizeof b, f ? "override/f%d.txt\n" : "override/i%d.itm\n", i);
      need(write(fds[0], b, strlen(b)) > 0 && write(fds[1], b, strlen(b)) > 0, "records");
    }
    for (int k = 0; k < 4; k++) close(fds[k]);
  }
  return 0;
}
