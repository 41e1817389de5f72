/* A watchdog for the UI thread's main loop, loaded into a program with
 * LD_PRELOAD. A high-priority timeout on the default main context beats
 * every 5 ms; a watcher thread sees how long ago the last beat ran. A beat
 * later than VELMORA_STALL_MS (50 by default) is a stall: the main thread is
 * busy, or blocked outside the loop. The watcher then samples the main
 * thread's stack once (SIGPROF, caught on that thread) and, when the beats
 * come back, appends a line to $VELMORA_STALL_LOG:
 *   <start, ms after the first beat> <length in ms> <frame> <frame> ...
 * Before the first beat the loop does not run yet: nothing is counted. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <glib.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define MAX_FRAMES 24

static _Atomic long long last_beat_ns;  /* 0: the loop has not run yet */
static long long first_beat_ns;
static pthread_t main_thread;
static void *frames[MAX_FRAMES];
static volatile sig_atomic_t frame_count = -1;  /* -1: no sample taken */
static long long threshold_ns = 50LL * 1000000;
static FILE *log_file;

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static gboolean beat(gpointer unused) {
    (void)unused;
    long long now = now_ns();
    if (first_beat_ns == 0) first_beat_ns = now;
    atomic_store(&last_beat_ns, now);
    return G_SOURCE_CONTINUE;
}

static void sample(int sig) {
    (void)sig;
    frame_count = backtrace(frames, MAX_FRAMES);
}

static void write_stall(long long start, long long length) {
    fprintf(log_file, "%lld %lld", (start - first_beat_ns) / 1000000, length / 1000000);
    if (frame_count > 0) {
        /* The first frames are the handler's own and the signal's trampoline.
         * A frame is its function's name, or else its library's and offset. */
        for (int i = 2; i < frame_count; ++i) {
            Dl_info info;
            if (!dladdr(frames[i], &info)) {
                fprintf(log_file, " %p", frames[i]);
            } else if (info.dli_sname != NULL) {
                fprintf(log_file, " %s", info.dli_sname);
            } else {
                const char *library = info.dli_fname != NULL ? strrchr(info.dli_fname, '/') : NULL;
                fprintf(log_file, " %s+0x%lx", library != NULL ? library + 1 : "?",
                        (unsigned long)((char *)frames[i] - (char *)info.dli_fbase));
            }
        }
    }
    fputc('\n', log_file);
    fflush(log_file);
}

static void *watch(void *unused) {
    (void)unused;
    long long stall_from = 0;
    for (;;) {
        usleep(2000);
        long long last = atomic_load(&last_beat_ns);
        if (last == 0) continue;
        long long late = now_ns() - last;
        if (stall_from == 0 && late > threshold_ns) {
            stall_from = last;
            frame_count = -1;
            pthread_kill(main_thread, SIGPROF);
        } else if (stall_from != 0 && last != stall_from) {
            write_stall(stall_from, last - stall_from);
            stall_from = 0;
        }
    }
    return NULL;
}

__attribute__((constructor)) static void start_probe(void) {
    const char *path = getenv("VELMORA_STALL_LOG");
    if (path == NULL || (log_file = fopen(path, "a")) == NULL) return;
    /* The program's own UI thread only: the processes it starts go without. */
    unsetenv("LD_PRELOAD");
    unsetenv("VELMORA_STALL_LOG");
    const char *limit = getenv("VELMORA_STALL_MS");
    if (limit != NULL && atoi(limit) > 0) threshold_ns = atoi(limit) * 1000000LL;
    main_thread = pthread_self();
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = sample;
    action.sa_flags = SA_RESTART;
    sigaction(SIGPROF, &action, NULL);
    g_timeout_add_full(G_PRIORITY_HIGH, 5, beat, NULL, NULL);
    pthread_t watcher;
    pthread_create(&watcher, NULL, watch, NULL);
    pthread_detach(watcher);
}
