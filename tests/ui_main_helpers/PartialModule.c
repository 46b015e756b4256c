/* A library that lacks some of the entry points the main window takes: only "Jointle" and
   "getrtmp" are exported. */
#define EXPORT __attribute__((visibility("default")))

EXPORT int Jointle(const char* dialogue, const char* data, const char* output, int guard) {
  (void)dialogue;
  (void)data;
  (void)output;
  (void)guard;
  return 7;
}
EXPORT int getrtmp(void) { return 3; }
