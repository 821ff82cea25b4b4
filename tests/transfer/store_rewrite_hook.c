/* Loaded into the transfer program by a test (LD_PRELOAD) to make a rewrite of the user's
 * certificate store land while the program reads its stores, at a moment no sleep can hit:
 * while the file named by VT_HOOK_ARM exists,
 *   - the first look at the store's stamp (a stat of VT_HOOK_STORE) is preceded by a touch
 *     of the store, so that the stamp the program takes has the change time of this second;
 *   - the next open of VT_HOOK_AFTER (read by the program after the store) is preceded by a
 *     rewrite of the store in place with the bytes of VT_HOOK_WITH (the same size), within
 *     the same second on a file system that keeps whole seconds; then the arm file is
 *     removed and VT_HOOK_DONE written, holding the store's change time after the touch and
 *     after the rewrite.
 * Nothing else of the program is changed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int touched;
static long long touchedAt;

static const char* Env(const char* name) {
  const char* v = getenv(name);
  return v && *v ? v : NULL;
}

static int Armed(void) {
  const char* arm = Env("VT_HOOK_ARM");
  return arm && access(arm, F_OK) == 0;
}

static long long ChangeTime(const char* path) {
  struct stat st;
  int (*real)(const char*, struct stat*) = (int (*)(const char*, struct stat*))dlsym(RTLD_NEXT, "stat");
  return real && real(path, &st) == 0 ? (long long)st.st_ctim.tv_sec : -1;
}

static void BeforeStat(const char* path) {
  const char* store = Env("VT_HOOK_STORE");
  if (touched || !store || strcmp(path, store) != 0 || !Armed()) return;
  utimensat(AT_FDCWD, store, NULL, 0);
  touchedAt = ChangeTime(store);
  touched = 1;
}

static void BeforeOpen(const char* path) {
  const char* after = Env("VT_HOOK_AFTER");
  const char *store = Env("VT_HOOK_STORE"), *with = Env("VT_HOOK_WITH"), *done = Env("VT_HOOK_DONE");
  if (!touched || !after || !store || !with || !done || strcmp(path, after) != 0 || !Armed()) return;
  char bytes[65536];
  FILE* in = fopen(with, "rb");
  size_t n = in ? fread(bytes, 1, sizeof bytes, in) : 0;
  if (in) fclose(in);
  FILE* out = fopen(store, "r+b"); /* in place: the same inode, no truncation */
  if (out) {
    fwrite(bytes, 1, n, out);
    fclose(out);
  }
  FILE* mark = fopen(done, "w");
  if (mark) {
    fprintf(mark, "%lld %lld\n", touchedAt, ChangeTime(store));
    fclose(mark);
  }
  unlink(Env("VT_HOOK_ARM"));
  touched = 0;
}

int stat(const char* path, struct stat* st) {
  static int (*real)(const char*, struct stat*);
  if (!real) real = (int (*)(const char*, struct stat*))dlsym(RTLD_NEXT, "stat");
  BeforeStat(path);
  return real(path, st);
}

int stat64(const char* path, struct stat64* st) {
  static int (*real)(const char*, struct stat64*);
  if (!real) real = (int (*)(const char*, struct stat64*))dlsym(RTLD_NEXT, "stat64");
  BeforeStat(path);
  return real(path, st);
}

static int OpenWith(const char* name, const char* path, int flags, va_list args) {
  int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, name);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  BeforeOpen(path);
  return real(path, flags, mode);
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = OpenWith("open", path, flags, args);
  va_end(args);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = OpenWith("open64", path, flags, args);
  va_end(args);
  return fd;
}
