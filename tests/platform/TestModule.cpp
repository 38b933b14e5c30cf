// A small shared library for the LoadLibrary tests.
extern "C" __attribute__((visibility("default"))) int QvTestModuleAnswer(int x) { return x + 42; }
