// Empty on purpose: the library built from this file only compiles a
// precompiled header that many targets of the same flags reuse.
