/* A loadable library with a clean-up entry point; the test hands it a counter to bump. */
static int* g_cleanups;

void stubcleanup_set_counter(int* counter) {
    g_cleanups = counter;
}

void stubcleanup_cleanup(void) {
    if (g_cleanups) ++*g_cleanups;
}
