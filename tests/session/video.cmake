# The video path of a session: codec decision, queue budget, statistics and capture health,
# video packets and the packet buffer pool.
lumivane_test(NAME video_rules_tests LABEL session
    SOURCES
        StreamStatsTest.cpp
        CodecDecisionTest.cpp
        HandOverPacerTest.cpp
        VideoPacketsTest.cpp
        CaptureStreamRetirementTest.cpp
    LIBS lumivane_session)

# The pipeline and the capture paths with fakes around them, on the fake clock.
lumivane_test(NAME video_pipeline_tests LABEL session
    SOURCES
        VideoPipelineTest.cpp
        CapturePathsTest.cpp
    LIBS lumivane_session session_testkit PkgConfig::FFMPEG)

# The video road over loopback against the test receiver, with real encoders.
lumivane_test(NAME video_stream_tests LABEL session
    SHARDS 2
    SOURCES
        VideoStreamLoopbackTest.cpp
        StillScreenTest.cpp
        EncoderDecisionHereTest.cpp
    LIBS lumivane_session session_testkit lumivane_test_receiver PkgConfig::FFMPEG PkgConfig::XCB)
