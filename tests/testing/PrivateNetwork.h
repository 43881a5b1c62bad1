#pragma once

namespace lumivane::testkit {

// Moves this process into a network namespace of its own with loopback up, so tests can listen
// on the product's fixed port (54321) without colliding with tests running beside them. Must run
// before any thread starts. Returns false where the machine does not allow it (not root).
bool enterPrivateNetworkNamespace();

// Whether this process runs in its own network namespace (set by the test main).
bool hasPrivateNetwork();

// Removes every interface but loopback from the private namespace (veth pairs a case added), so
// the next case of the same process starts from loopback alone. Nothing without a private one.
void removeAddedInterfaces();

} // namespace lumivane::testkit
