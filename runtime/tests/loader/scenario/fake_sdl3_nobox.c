/* An SDL3 stand-in without a message box. */
#ifdef _WIN32
#define EXPORT __declspec(dllexport)
#else
#define EXPORT __attribute__((visibility("default")))
#endif

EXPORT int SDL_Init(unsigned flags) {
  (void)flags;
  return 1;
}
