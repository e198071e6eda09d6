// Preloaded into a program the start-up benchmark starts: at the main thread's first window
// mapped it appends that thread's processor time and the whole process's, in milliseconds, to
// the file $STARTUP_CLOCK_TO. Wall times swing with the machine's load; these barely do.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

typedef struct {
    unsigned int sequence;
} Cookie; // xcb_void_cookie_t

static double milliseconds(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

Cookie xcb_map_window(void* connection, uint32_t window) {
    static Cookie (*mapWindow)(void*, uint32_t);
    static int told;
    if (mapWindow == NULL)
        mapWindow = (Cookie(*)(void*, uint32_t))dlsym(RTLD_NEXT, "xcb_map_window");
    const char* to = getenv("STARTUP_CLOCK_TO");
    if (!told && to != NULL && getpid() == (pid_t)syscall(SYS_gettid)) {
        told = 1;
        const double thread = milliseconds(CLOCK_THREAD_CPUTIME_ID);
        const double process = milliseconds(CLOCK_PROCESS_CPUTIME_ID);
        FILE* file = fopen(to, "a");
        if (file != NULL) {
            fprintf(file, "%.3f %.3f\n", thread, process);
            fclose(file);
        }
    }
    return mapWindow(connection, window);
}
