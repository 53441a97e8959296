// The phone lab's binder peers, built for the guest by scripts/phone-lab.sh
// from the kernel's uapi header alone: an app's process that answers binder
// calls, and another app that calls it.
//
//   binder-peer serve DEVICE [DEVICE2]
//       becomes the context manager of DEVICE (/dev/binder, /dev/hwbinder),
//       and of DEVICE2 too when given (one process with two binder
//       contexts, DEVICE's the older), prints "ready", then answers every
//       call on handle 0: it prints "holding MS" and holds the reply for the
//       MS milliseconds the call's code asks for, then replies with those
//       four bytes. A call held on one device holds the other's calls until
//       it is answered.
//   binder-peer call DEVICE HOLD_MS DEADLINE_MS
//       calls handle 0 of DEVICE synchronously, asking for a reply held
//       HOLD_MS, and prints what came back and after how long, one line:
//         reply MS | frozen MS | dead MS | failed MS | error MS CODE
//       or "none MS" when nothing came back before DEADLINE_MS: the caller
//       gives up there, so that a process frozen without its binder can't
//       hang the guest.
//   binder-peer freeze DEVICE PID 1|0
//       freezes (1) or thaws (0) the binder of PID through DEVICE, without
//       waiting, as another freezer would; prints "done", or "error CODE".
//   binder-peer lock FILE HOLD_MS DEADLINE_MS
//       takes a POSIX write lock on the whole of FILE (made if missing),
//       waiting at most DEADLINE_MS for it, prints "locked MS" with how long
//       it waited, holds it HOLD_MS, then lets it go and ends; or prints
//       "none MS" when the wait ran out.
//
// Exit status 0 when a line was printed, 1 when a system call failed, 2 on
// a wrong command line.
#include <errno.h>
#include <fcntl.h>
#include <linux/android/binder.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

// Room for the transactions' data the kernel copies into this process.
enum { kMapSize = 128 * 1024 };

static void fail(const char* what) {
  fprintf(stderr, "binder-peer: %s: %s\n", what, strerror(errno));
  exit(1);
}

static long long now_ms(void) {
  struct timespec t;
  if (clock_gettime(CLOCK_MONOTONIC, &t) != 0) fail("clock_gettime");
  return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static void sleep_ms(unsigned ms) {
  struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000};
  while (nanosleep(&t, &t) != 0) {
    if (errno != EINTR) fail("nanosleep");
  }
}

static int open_device(const char* device, int flags) {
  int fd = open(device, O_RDWR | O_CLOEXEC | flags);
  if (fd < 0) fail(device);
  struct binder_version version;
  if (ioctl(fd, BINDER_VERSION, &version) != 0) fail("BINDER_VERSION");
  if (version.protocol_version != BINDER_CURRENT_PROTOCOL_VERSION) {
    fprintf(stderr, "binder-peer: %s speaks protocol %d, not %d\n", device, version.protocol_version,
            BINDER_CURRENT_PROTOCOL_VERSION);
    exit(1);
  }
  if (mmap(NULL, kMapSize, PROT_READ, MAP_PRIVATE, fd, 0) == MAP_FAILED) fail("mmap");
  return fd;
}

// Commands for the driver, gathered and sent in one write.
struct commands {
  unsigned char bytes[256];
  size_t size;
};

static void add(struct commands* c, uint32_t cmd, const void* arg, size_t size) {
  if (c->size + sizeof cmd + size > sizeof c->bytes) {
    fprintf(stderr, "binder-peer: too many commands\n");
    exit(1);
  }
  memcpy(c->bytes + c->size, &cmd, sizeof cmd);
  memcpy(c->bytes + c->size + sizeof cmd, arg, size);
  c->size += sizeof cmd + size;
}

static void send_commands(int fd, struct commands* c) {
  struct binder_write_read bwr = {0};
  bwr.write_buffer = (binder_uintptr_t)c->bytes;
  bwr.write_size = c->size;
  while (ioctl(fd, BINDER_WRITE_READ, &bwr) != 0) {
    if (errno != EINTR) fail("BINDER_WRITE_READ (write)");
  }
  c->size = 0;
}

// Reads what the driver has for this thread into BUF; returns its size, or
// 0 when the device is non-blocking and has nothing yet.
static size_t receive(int fd, void* buf, size_t size) {
  struct binder_write_read bwr = {0};
  bwr.read_buffer = (binder_uintptr_t)buf;
  bwr.read_size = size;
  while (ioctl(fd, BINDER_WRITE_READ, &bwr) != 0) {
    if (errno == EAGAIN) return 0;
    if (errno != EINTR) fail("BINDER_WRITE_READ (read)");
  }
  return bwr.read_consumed;
}

// The size of the argument that follows a return code.
static size_t argument_size(uint32_t cmd) { return _IOC_SIZE(cmd); }

// The next return code in what the driver wrote (buf, size), from *at on:
// its code and where its argument starts, *at moved past both. 0 at the
// end; the peer ends at a code whose argument was cut short.
static int next_return(const unsigned char* buf, size_t size, size_t* at, uint32_t* cmd, const unsigned char** arg) {
  if (*at + sizeof *cmd > size) return 0;
  memcpy(cmd, buf + *at, sizeof *cmd);
  *at += sizeof *cmd;
  if (*at + argument_size(*cmd) > size) {
    fprintf(stderr, "binder-peer: return code 0x%x cut short\n", *cmd);
    exit(1);
  }
  *arg = buf + *at;
  *at += argument_size(*cmd);
  return 1;
}

// Becomes the context manager of DEVICE and its looper; the device non-blocking.
static int manage(const char* device) {
  int fd = open_device(device, O_NONBLOCK);
  // The previous manager's release is finished by the kernel a moment after
  // its process ended.
  long long deadline = now_ms() + 5000;
  while (ioctl(fd, BINDER_SET_CONTEXT_MGR, 0) != 0) {
    if (errno != EBUSY || now_ms() > deadline) fail("BINDER_SET_CONTEXT_MGR");
    sleep_ms(50);
  }
  struct commands c = {.size = 0};
  add(&c, BC_ENTER_LOOPER, NULL, 0);
  send_commands(fd, &c);
  return fd;
}

// Answers what the driver has for this process on FD; 1 when the server
// must end.
static int answer(int fd) {
  struct commands c = {.size = 0};
  unsigned char buf[1024];
  size_t size = receive(fd, buf, sizeof buf);
  size_t at = 0;
  uint32_t cmd;
  const unsigned char* p;
  while (next_return(buf, size, &at, &cmd, &p)) {
    switch (cmd) {
      case BR_NOOP:
      case BR_TRANSACTION_COMPLETE:
      case BR_SPAWN_LOOPER:
      case BR_RELEASE:
      case BR_DECREFS:
      // A reply to a caller that gave up and ended.
      case BR_DEAD_REPLY:
      case BR_FAILED_REPLY:
        break;
      case BR_INCREFS:
      case BR_ACQUIRE: {
        struct binder_ptr_cookie ref;
        memcpy(&ref, p, sizeof ref);
        add(&c, cmd == BR_INCREFS ? BC_INCREFS_DONE : BC_ACQUIRE_DONE, &ref, sizeof ref);
        send_commands(fd, &c);
        break;
      }
      case BR_ERROR: {
        int32_t error;
        memcpy(&error, p, sizeof error);
        fprintf(stderr, "binder-peer: BR_ERROR %d\n", error);
        return 1;
      }
      case BR_TRANSACTION: {
        struct binder_transaction_data in;
        memcpy(&in, p, sizeof in);
        binder_uintptr_t buffer = in.data.ptr.buffer;
        if (!(in.flags & TF_ONE_WAY)) {
          printf("holding %u\n", in.code);
          fflush(stdout);
          sleep_ms(in.code);
        }
        add(&c, BC_FREE_BUFFER, &buffer, sizeof buffer);
        if (!(in.flags & TF_ONE_WAY)) {
          static uint32_t reply;
          reply = in.code;
          struct binder_transaction_data out;
          memset(&out, 0, sizeof out);
          out.code = in.code;
          out.data_size = sizeof reply;
          out.data.ptr.buffer = (binder_uintptr_t)&reply;
          add(&c, BC_REPLY, &out, sizeof out);
        }
        send_commands(fd, &c);
        break;
      }
      default:
        fprintf(stderr, "binder-peer: unexpected return code 0x%x\n", cmd);
        return 1;
    }
  }
  return 0;
}

static int serve(const char* const* devices, int count) {
  struct pollfd pfds[2];
  for (int i = 0; i < count; ++i) pfds[i] = (struct pollfd){.fd = manage(devices[i]), .events = POLLIN};
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    if (poll(pfds, (nfds_t)count, -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    for (int i = 0; i < count; ++i)
      if ((pfds[i].revents & POLLIN) && answer(pfds[i].fd)) return 1;
  }
}

static int call(const char* device, unsigned hold, unsigned deadline_ms) {
  int fd = open_device(device, O_NONBLOCK);
  static uint32_t request;
  request = hold;
  struct binder_transaction_data out;
  memset(&out, 0, sizeof out);
  out.target.handle = 0;
  out.code = hold;
  out.data_size = sizeof request;
  out.data.ptr.buffer = (binder_uintptr_t)&request;
  struct commands c = {.size = 0};
  add(&c, BC_TRANSACTION, &out, sizeof out);
  long long started = now_ms();
  long long deadline = started + deadline_ms;
  send_commands(fd, &c);

  unsigned char buf[1024];
  for (;;) {
    long long left = deadline - now_ms();
    if (left <= 0) break;
    struct pollfd pfd = {.fd = fd, .events = POLLIN};
    int ready = poll(&pfd, 1, (int)left);
    if (ready < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    if (ready == 0) break;
    size_t size = receive(fd, buf, sizeof buf);
    size_t at = 0;
    uint32_t cmd;
    const unsigned char* p;
    while (next_return(buf, size, &at, &cmd, &p)) {
      long long took = now_ms() - started;
      switch (cmd) {
        case BR_NOOP:
        case BR_TRANSACTION_COMPLETE:
          break;
        case BR_REPLY:
          printf("reply %lld\n", took);
          return 0;
        case BR_FROZEN_REPLY:
          printf("frozen %lld\n", took);
          return 0;
        case BR_DEAD_REPLY:
          printf("dead %lld\n", took);
          return 0;
        case BR_FAILED_REPLY:
          printf("failed %lld\n", took);
          return 0;
        case BR_ERROR: {
          int32_t error;
          memcpy(&error, p, sizeof error);
          printf("error %lld %d\n", took, error);
          return 0;
        }
        default:
          printf("error %lld 0x%x\n", took, cmd);
          return 0;
      }
    }
  }
  printf("none %lld\n", now_ms() - started);
  return 0;
}

static int set_frozen(const char* device, const char* pid, const char* enable) {
  int fd = open_device(device, O_NONBLOCK);
  struct binder_freeze_info info = {0};
  info.pid = (uint32_t)atoi(pid);
  info.enable = strcmp(enable, "1") == 0 ? 1 : 0;
  if (ioctl(fd, BINDER_FREEZE, &info) != 0) {
    printf("error %d\n", errno);
    return 0;
  }
  printf("done\n");
  return 0;
}

static void on_alarm(int signal) { (void)signal; }

static int lock(const char* file, unsigned hold, unsigned deadline_ms) {
  int fd = open(file, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fail(file);
  // No SA_RESTART: the timer cuts the wait short.
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = on_alarm;
  if (sigaction(SIGALRM, &action, NULL) != 0) fail("sigaction");
  struct itimerval timer = {{0, 0}, {deadline_ms / 1000, (long)(deadline_ms % 1000) * 1000}};
  if (setitimer(ITIMER_REAL, &timer, NULL) != 0) fail("setitimer");
  long long started = now_ms();
  struct flock whole = {.l_type = F_WRLCK, .l_whence = SEEK_SET, .l_start = 0, .l_len = 0};
  if (fcntl(fd, F_SETLKW, &whole) != 0) {
    if (errno != EINTR) fail("F_SETLKW");
    printf("none %lld\n", now_ms() - started);
    return 0;
  }
  struct itimerval off = {{0, 0}, {0, 0}};
  if (setitimer(ITIMER_REAL, &off, NULL) != 0) fail("setitimer");
  printf("locked %lld\n", now_ms() - started);
  fflush(stdout);
  sleep_ms(hold);
  return 0;
}

static unsigned number(const char* text) {
  char* end;
  errno = 0;
  unsigned long n = strtoul(text, &end, 10);
  if (errno != 0 || *text == '\0' || *end != '\0' || n > 600000) {
    fprintf(stderr, "binder-peer: not a number of milliseconds: %s\n", text);
    exit(2);
  }
  return (unsigned)n;
}

int main(int argc, char** argv) {
  if ((argc == 3 || argc == 4) && strcmp(argv[1], "serve") == 0)
    return serve((const char* const*)argv + 2, argc - 2);
  if (argc == 5 && strcmp(argv[1], "call") == 0) return call(argv[2], number(argv[3]), number(argv[4]));
  if (argc == 5 && strcmp(argv[1], "freeze") == 0) return set_frozen(argv[2], argv[3], argv[4]);
  if (argc == 5 && strcmp(argv[1], "lock") == 0) return lock(argv[2], number(argv[3]), number(argv[4]));
  fprintf(stderr,
          "usage: binder-peer serve DEVICE [DEVICE2] | binder-peer call DEVICE HOLD_MS DEADLINE_MS |\n"
          "       binder-peer freeze DEVICE PID 1|0 | binder-peer lock FILE HOLD_MS DEADLINE_MS\n");
  return 2;
}
