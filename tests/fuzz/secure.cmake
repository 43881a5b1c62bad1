# Secure library: Noise handshake reads and both session roles under random packets.
lumivane_fuzzer(NAME fuzz_noise_read SOURCES secure/NoiseReadFuzzer.cpp LIBS lumivane_secure)
lumivane_fuzzer(NAME fuzz_secure_session SOURCES secure/SecureSessionFuzzer.cpp LIBS lumivane_secure)
