# The model's pure rules: phases and held failures, receiver naming, default pictures and the
# bilingual texts, the shortcut rules, the brightness rules.
lumivane_test(NAME model_rules_tests LABEL model
    SOURCES QELPhaseRulesTest.cpp QELReceiverNamingTest.cpp QELStringsTest.cpp QELIntentRulesTest.cpp
            QELBrightnessRulesTest.cpp QELOnlyIMacRulesTest.cpp QELScreenSharingRulesTest.cpp
    LIBS lumivane_model)
