# Screen capture and video encoder stand-ins: real encoders and the test receiver's decoder, real
# X screens under Xvfb.
lumivane_test(NAME video_encoder_tests LABEL platform
    SOURCES VideoEncoderTest.cpp SyntheticScreenCaptureTest.cpp RealtimeEncoderProbeTest.cpp
        EncoderProbeAtExitTest.cpp
    LIBS lumivane_platform lumivane_support lumivane_test_receiver PkgConfig::FFMPEG)

lumivane_test(NAME screen_capture_tests LABEL platform
    SOURCES XcbScreenCaptureTest.cpp BgrxToYuvTest.cpp ChangedAreaTest.cpp
    LIBS lumivane_platform PkgConfig::XCB PkgConfig::FFMPEG)
