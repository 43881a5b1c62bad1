// The receiving ends of bench_stream, each run in a child process of its own so that the sender's
// CPU figure counts the sender only: the project's test receiver (secure link, decoding), and a
// plain TCP sink that decodes the H.264 elementary stream of the ffmpeg chain. Both read the
// capture time code of every decoded picture against the monotonic clock, which the two processes
// share.
//
// Protocol on standard input and output, one line each: the child prints "port N" once it
// listens; "mark" starts a measuring window; "report" answers
// "decoded D new N seconds S p50 A p90 C p95 B p99 E bytes Y" for the window so far (N: the
// pictures showing another paint than the one before); end of input ends the child.
#pragma once

namespace lumivane::bench {

// With a size, the receiver's panel has it (else the test receiver's default panel). With a
// `pictures` path, each report also writes there the window's pictures, one line each: when it was
// painted and when its frame's last byte arrived (monotonic microseconds).
int serveTestReceiver(int width = 0, int height = 0, const char* pictures = nullptr);
int serveAnnexB();

} // namespace lumivane::bench
