/* Every entry point the main window takes from its libraries, each answering a text or number
   that names it, so that a test can tell which function a pointer reaches. */
#define EXPORT __attribute__((visibility("default")))

EXPORT int ReadOptionsFromIniFile(unsigned long unused, const char* listFile, const char* outputFolder) {
  (void)unused;
  (void)listFile;
  (void)outputFolder;
  return 0;
}
EXPORT const char* GetUsableIPInfo(void) { return "127.0.0.1"; }
EXPORT const char* MD5SumFromChal(const char* challenge) { return challenge ? "full:MD5SumFromChal" : ""; }
EXPORT const char* GetResponse(const char* a, const char* b, const char* c) {
  (void)a;
  (void)b;
  (void)c;
  return "full:GetResponse";
}
EXPORT int getrtmp(void) { return 1; }
EXPORT int StopGetRtmpStream(void) { return 2; }
EXPORT int Jointle(const char* dialogue, const char* data, const char* output, int guard) {
  (void)dialogue;
  (void)data;
  (void)output;
  return guard == 0x5A17 ? 1 : 0;
}
EXPORT int GetCompletePercent(void) { return 100; }
