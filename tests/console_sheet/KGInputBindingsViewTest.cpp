// The bindings editor offscreen: adding, recording by X key code, unchecking and deleting, and
// screenshots in English and Chinese.
#include "console/sheet/KGInputBindingsView.h"
#include "console/sheet/KGShortcutRecorderButton.h"
#include "support/KGLocalizationStore.h"
#include "testing/GuiTestKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace lumivane;

namespace {

// X key codes and state bits, as an X keyboard reports them.
constexpr quint32 kXK = 45, kXEscape = 9, kXShiftL = 50, kXSuperL = 133;
constexpr quint32 kStateShift = 0x1, kStateSuper = 0x40;

// The bindings as the console model keeps them; like the sheet, it has the view read them again
// after each change.
struct Bindings {
    std::vector<KGInputBinding> list;
    KGInputBindingsView* view = nullptr;
    KGConsoleBindings port() {
        return {[this] { return list; },
                [this](std::vector<KGInputBinding> bindings) {
                    list = std::move(bindings);
                    if (view) view->refresh();
                }};
    }
};

class BindingsView : public ::testing::Test {
protected:
    KGInputBindingsView& make(KGDisplaySenderLanguage language) {
        view = std::make_unique<KGInputBindingsView>(bindings.port(), language);
        bindings.view = view.get();
        return *view;
    }
    template <class T> T* find(QWidget& root, const char* name) {
        auto all = root.findChildren<T*>(name);
        for (T* widget : all)
            if (widget->isVisibleTo(&root)) return widget;
        return nullptr;
    }
    static void press(QWidget* target, quint32 scanCode, quint32 state) {
        QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, scanCode, 0, state);
        QApplication::sendEvent(target, &event);
    }

    Bindings bindings;
    std::unique_ptr<KGInputBindingsView> view;
};

TEST_F(BindingsView, AddOnAnEmptyListShowsOneCheckedRow) {
    KGInputBindingsView& view = make(KGDisplaySenderLanguage::english);
    view.resize(520, 260);
    ASSERT_TRUE(find<QLabel>(view, "empty"));
    EXPECT_FALSE(find<QWidget>(view, "binding"));

    QTest::mouseClick(find<QPushButton>(view, "add"), Qt::LeftButton);
    ASSERT_EQ(bindings.list.size(), 1u);
    const auto& binding = bindings.list[0];
    EXPECT_EQ(binding.trigger, (KGInputShortcut{123, 3}));
    EXPECT_EQ(binding.action, (KGInputShortcut{123, 1}));
    EXPECT_TRUE(binding.enabled);
    EXPECT_FALSE(find<QLabel>(view, "empty"));
    EXPECT_EQ(find<QPushButton>(view, "trigger")->text(), QString("⌃⌥←"));
    EXPECT_EQ(find<QPushButton>(view, "action")->text(), QString("⌃←"));
    EXPECT_TRUE(find<QCheckBox>(view, "enabled")->isChecked());

    find<QCheckBox>(view, "enabled")->click();
    EXPECT_FALSE(bindings.list[0].enabled);
    QTest::mouseClick(find<QToolButton>(view, "delete"), Qt::LeftButton);
    EXPECT_TRUE(bindings.list.empty());
    QApplication::processEvents();
    EXPECT_TRUE(find<QLabel>(view, "empty"));
}

TEST_F(BindingsView, RecordingReadsTheXKeyCodeAndState) {
    KGInputBindingsView& view = make(KGDisplaySenderLanguage::english);
    view.show();
    QTest::mouseClick(find<QPushButton>(view, "add"), Qt::LeftButton);
    auto* trigger = static_cast<KGShortcutRecorderButton*>(find<QPushButton>(view, "trigger"));

    QTest::mouseClick(trigger, Qt::LeftButton);
    EXPECT_TRUE(trigger->recording());
    EXPECT_EQ(trigger->text().toStdString(),
              KGLocalizationStore::shared().string("sender.input_bindings.record",
                                                   KGDisplaySenderLanguage::english));
    press(trigger, kXSuperL, 0); // modifier keys alone are no shortcut
    press(trigger, kXShiftL, kStateSuper);
    EXPECT_TRUE(trigger->recording());
    press(trigger, kXK, kStateSuper | kStateShift);
    EXPECT_FALSE(trigger->recording());
    EXPECT_EQ(bindings.list[0].trigger, (KGInputShortcut{40, 12}));
    EXPECT_EQ(trigger->text(), QString("⇧⌘K"));

    // Escape is recorded like any key.
    QTest::mouseClick(trigger, Qt::LeftButton);
    press(trigger, kXEscape, 0);
    EXPECT_EQ(bindings.list[0].trigger, (KGInputShortcut{53, 0}));
    EXPECT_EQ(trigger->text(), QString("⎋"));

    // Clicking again, or hiding the button, stops without a change.
    QTest::mouseClick(trigger, Qt::LeftButton);
    QTest::mouseClick(trigger, Qt::LeftButton);
    EXPECT_FALSE(trigger->recording());
    QTest::mouseClick(trigger, Qt::LeftButton);
    view.hide();
    EXPECT_FALSE(trigger->recording());
    press(trigger, kXK, 0);
    EXPECT_EQ(bindings.list[0].trigger, (KGInputShortcut{53, 0}));
}

TEST(BindingsViewTexts, EveryKeyIsTranslatedInEveryLanguage) {
    auto& store = KGLocalizationStore::shared();
    for (const char* key :
         {"sender.input_bindings.title", "sender.input_bindings.add", "sender.input_bindings.empty",
          "sender.input_bindings.details", "sender.input_bindings.record", "sender.input_bindings.delete",
          "sender.input_bindings.enabled"}) {
        const std::string english = store.string(key, KGDisplaySenderLanguage::english);
        EXPECT_EQ(english.find("[["), std::string::npos) << key;
        for (auto language : {KGDisplaySenderLanguage::italian, KGDisplaySenderLanguage::german,
                              KGDisplaySenderLanguage::french, KGDisplaySenderLanguage::chinese}) {
            const std::string text = store.string(key, language);
            EXPECT_EQ(text.find("[["), std::string::npos) << key;
            EXPECT_NE(text, english) << key << " is not translated";
        }
    }
}

TEST_F(BindingsView, ScreenshotsInEnglishAndChinese) {
    for (auto [language, name] : {std::pair{KGDisplaySenderLanguage::english, "en"},
                                  std::pair{KGDisplaySenderLanguage::chinese, "zh"}}) {
        SCOPED_TRACE(name);
        bindings.list = {KGInputBinding::make({123, 3}, {123, 1}, true),
                         KGInputBinding::make({40, 12}, {53, 0}, false)};
        KGInputBindingsView& view = make(language);
        view.resize(view.sizeHint().expandedTo(QSize(520, 0)));
        testkit::saveShot(view.grab().toImage(), QString("input-bindings-%1.png").arg(name));

        const QStringList shown = testkit::visibleTexts(view);
        const QString title = QString::fromStdString(
            KGLocalizationStore::shared().string("sender.input_bindings.title", language));
        EXPECT_TRUE(shown.contains(title)) << shown.join(" | ").toStdString();
        for (const QString& text : shown)
            EXPECT_FALSE(text.contains("[[")) << text.toStdString();
        // Every label has the room its text needs.
        for (auto* label : view.findChildren<QLabel*>()) {
            if (label->isVisibleTo(&view) && !label->wordWrap()) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            }
        }

        // A recorder waiting for keys takes the prominent look and the room of its prompt.
        view.show();
        auto* trigger = find<QPushButton>(view, "trigger");
        QTest::mouseClick(trigger, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_GE(trigger->width(), trigger->sizeHint().width()) << trigger->text().toStdString();
        testkit::saveShot(view.grab().toImage(), QString("input-bindings-recording-%1.png").arg(name));
        QTest::mouseClick(trigger, Qt::LeftButton);
        view.hide();
    }
}

} // namespace
