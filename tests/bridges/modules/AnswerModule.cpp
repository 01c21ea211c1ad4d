// A module library of the tests' own: one export, and nothing else visible.
#define QV_EXPORT extern "C" __attribute__((visibility("default")))

QV_EXPORT int testAnswer() { return 42; }
