/* A loadable library without a clean-up entry point. */
int stubplain_answer(void) {
    return 42;
}
