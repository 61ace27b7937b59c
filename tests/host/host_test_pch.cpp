// The target that compiles GoogleTest's header once, for the test programs to reuse.
