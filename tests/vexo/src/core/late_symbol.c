/* A symbol that appears in the process only when a test loads this library. */
__attribute__((visibility("default"))) double vexo_test_late_height(void) {
    return 1.0;
}
