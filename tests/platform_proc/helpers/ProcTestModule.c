/* A library that the module tests load by its Windows-style name. */
__attribute__((visibility("default"))) int ProcTestAdd(int a, int b) { return a + b; }
__attribute__((visibility("default"))) const char* ProcTestName(void) { return "ProcTestModule"; }
/* Not exported: looking it up must fail. */
int ProcTestHidden(void) { return 1; }
