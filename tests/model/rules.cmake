# The model's pure rules: phases and held failures, receiver naming, default pictures and the
# bilingual texts, the shortcut rules, the brightness rules.
lumivane_test(NAME model_rules_tests LABEL model
    SOURCES QELPhaseRulesTest.cpp QELReceiverNamingTest.cpp QELStringsTest.cpp QELIntentRulesTest.cpp
            QELBrightnessRulesTest.cpp QELOnlyIMacRulesTest.cpp QELScreenSharingRulesTest.cpp
            LanguageFilesTest.cpp
    LIBS lumivane_model)
# The language files are read from the source tree (testkit::sourceFolder), against the keys its
# code looks up.
