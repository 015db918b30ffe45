// Only the test framework's precompiled header is built from this file.
