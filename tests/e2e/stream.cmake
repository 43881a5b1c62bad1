# The whole road: a streaming display session against the test receiver, with real Xvfb displays
# and real encoders; and the preset's rate on the wire, from a screen painted at 60 Hz in real time.
lumivane_test(NAME e2e_stream_tests LABEL e2e
    SOURCES StreamRoadTest.cpp WireRateTest.cpp
    LIBS lumivane_sender_demo lumivane_test_receiver session_testkit PkgConfig::XCB PkgConfig::FFMPEG
    SERIAL)
# A sender killed while it streams to a spare output of an Xorg dummy server, then started again
# (also as the built program, whose main window opens on the screen the next start put back).
lumivane_test(NAME e2e_killed_sender_tests LABEL e2e
    SOURCES KilledSenderTest.cpp
    LIBS lumivane_sender_demo lumivane_test_receiver PkgConfig::XCB PkgConfig::FFMPEG
    SERIAL)
add_dependencies(e2e_killed_sender_tests lumivane-sender)
# A person arranges the receiver's display on their own X screen (an Xorg dummy server) while connected.
lumivane_test(NAME e2e_person_arranged_tests LABEL e2e
    SOURCES PersonArrangedDisplayTest.cpp
    LIBS lumivane_sender_demo lumivane_test_receiver PkgConfig::XCB PkgConfig::FFMPEG
    SERIAL)
