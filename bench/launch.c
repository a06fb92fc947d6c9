/* Runs one command and reports its wall time, CPU time and peak resident memory.
 *
 * Why not measure straight from the Python harness: on Linux a child's peak RSS starts at
 * the resident size of the process that forked it (the kernel carries the pre-exec high
 * water mark over into the new program), so every child of a 20 MiB interpreter would
 * "peak" at 20 MiB at least. Forked from this small program instead, the floor is its own
 * size, which the harness measures and prints.
 *
 * Usage: launch RESULT_FD TIMEOUT_MS COMMAND [ARG]...
 * The command inherits standard input, output and error. On RESULT_FD one line is written:
 * "EXIT WALL_NS USER_US SYS_US MAXRSS_KIB", where EXIT is the exit status, or 128 + the
 * signal number when the command was killed (also when the time-out struck).
 */
#define _GNU_SOURCE
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static volatile pid_t child_pid = 0;

static void on_alarm(int sig) {
  (void)sig;
  if (child_pid > 0) kill(child_pid, SIGKILL);
}

static long long now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static long long usec(struct timeval tv) { return (long long)tv.tv_sec * 1000000LL + tv.tv_usec; }

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: launch RESULT_FD TIMEOUT_MS COMMAND [ARG]...\n");
    return 2;
  }
  int result_fd = atoi(argv[1]);
  long timeout_ms = atol(argv[2]);
  if (result_fd < 3 || timeout_ms <= 0) {
    fprintf(stderr, "launch: bad RESULT_FD or TIMEOUT_MS\n");
    return 2;
  }

  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_alarm;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, NULL);

  pid_t parent = getpid();
  long long start = now_ns();
  pid_t pid = fork();
  if (pid < 0) {
    perror("launch: fork");
    return 2;
  }
  if (pid == 0) {
    /* Never outlive the launcher, whoever kills it. */
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    close(result_fd);
    execvp(argv[3], argv + 3);
    fprintf(stderr, "launch: cannot run %s: %s\n", argv[3], strerror(errno));
    _exit(127);
  }
  child_pid = pid;
  struct itimerval timer;
  memset(&timer, 0, sizeof timer);
  timer.it_value.tv_sec = timeout_ms / 1000;
  timer.it_value.tv_usec = (timeout_ms % 1000) * 1000;
  setitimer(ITIMER_REAL, &timer, NULL);

  int status = 0;
  struct rusage usage;
  pid_t got;
  do {
    got = wait4(pid, &status, 0, &usage);
  } while (got < 0 && errno == EINTR);
  long long wall = now_ns() - start;
  if (got < 0) {
    perror("launch: wait4");
    return 2;
  }
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  dprintf(result_fd, "%d %lld %lld %lld %ld\n", code, wall, usec(usage.ru_utime),
          usec(usage.ru_stime), usage.ru_maxrss);
  return 0;
}
