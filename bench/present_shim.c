// Preloaded into a program under measurement (LD_PRELOAD), it notes the moment of every picture
// the program hands to the screen, as nanoseconds of CLOCK_MONOTONIC, one a line, in the file
// PRESENT_LOG names. It covers SDL 2's window surface, renderer and OpenGL presents and SDL 1.2's
// (SDL_Flip, SDL_UpdateRect(s), SDL_GL_SwapBuffers), so that programs of either generation are
// measured alike. Each call goes on to the library's own function.
//
//   cc -shared -fPIC -O2 -o present_shim.so bench/present_shim.c -ldl
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static FILE* log_file;
static pthread_mutex_t log_lock = PTHREAD_MUTEX_INITIALIZER;

static void Note(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  pthread_mutex_lock(&log_lock);
  if (!log_file) {
    const char* path = getenv("PRESENT_LOG");
    log_file = fopen(path ? path : "/dev/null", "w");
    if (log_file) setvbuf(log_file, NULL, _IOLBF, 0);
  }
  if (log_file) fprintf(log_file, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  pthread_mutex_unlock(&log_lock);
}

#define NEXT(name) static __typeof__(name##_t)* next; if (!next) next = (__typeof__(name##_t)*)dlsym(RTLD_NEXT, #name)

typedef int SDL_UpdateWindowSurface_t(void*);
typedef void SDL_RenderPresent_t(void*);
typedef void SDL_GL_SwapWindow_t(void*);
typedef int SDL_Flip_t(void*);
typedef void SDL_UpdateRects_t(void*, int, void*);
typedef void SDL_UpdateRect_t(void*, int, int, unsigned, unsigned);
typedef void SDL_GL_SwapBuffers_t(void);

int SDL_UpdateWindowSurface(void* window) {
  NEXT(SDL_UpdateWindowSurface);
  Note();
  return next(window);
}
void SDL_RenderPresent(void* renderer) {
  NEXT(SDL_RenderPresent);
  Note();
  next(renderer);
}
void SDL_GL_SwapWindow(void* window) {
  NEXT(SDL_GL_SwapWindow);
  Note();
  next(window);
}
int SDL_Flip(void* screen) {
  NEXT(SDL_Flip);
  Note();
  return next(screen);
}
void SDL_UpdateRects(void* screen, int n, void* rects) {
  NEXT(SDL_UpdateRects);
  if (n > 0) Note();
  next(screen, n, rects);
}
void SDL_UpdateRect(void* screen, int x, int y, unsigned w, unsigned h) {
  NEXT(SDL_UpdateRect);
  Note();
  next(screen, x, y, w, h);
}
void SDL_GL_SwapBuffers(void) {
  NEXT(SDL_GL_SwapBuffers);
  Note();
  next();
}
