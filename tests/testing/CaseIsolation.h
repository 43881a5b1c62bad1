#pragma once

// A test binary runs all its cases in one process (ctest runs the binaries, or shards of them, in
// parallel). What a case could leave behind for the next is made fresh for each one here.
namespace lumivane::testkit {

// Gives every case its own temporary HOME with its XDG folders (and, with `runtimeFolder`, its own
// XDG_RUNTIME_DIR for single-instance sockets), removed when the case ends, as are the network
// interfaces it added to the process's private namespace; and makes a process
// that dies of a signal or a sanitizer report name the case that was running. Call once, after
// InitGoogleTest.
void isolateEachCase(bool runtimeFolder);

} // namespace lumivane::testkit
