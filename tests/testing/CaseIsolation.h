#pragma once

// A test binary runs all its cases in one process (ctest runs the binaries, or shards of them, in
// parallel). What a case could leave behind for the next is made fresh for each one here.
namespace lumivane::testkit {

// Gives every case its own temporary HOME with its XDG folders (and, with `runtimeFolder`, its own
// XDG_RUNTIME_DIR for single-instance sockets), removed when the case ends, as are the network
// interfaces it added to the process's private namespace; and makes a process
// that dies of a signal or a sanitizer report name the case that was running. A process of a test
// binary that a case started (a death test's, a helper it kills) keeps its temporary files in that
// case's home (its TMPDIR), so they go with the case however the process ends. Call once, after
// InitGoogleTest and before anything is made in TMPDIR.
void isolateEachCase(bool runtimeFolder);

} // namespace lumivane::testkit
