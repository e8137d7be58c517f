// SPDX-License-Identifier: Apache-2.0
// kit-bench-floor-*: a program that does nothing, linked with the shared
// libraries of one of ours. What it costs is what loading and starting
// those libraries costs, the part of a program's start-up that its own
// code cannot lower.
int main() { return 0; }
