// Every stored choice made while the settings folder cannot be written is kept and reaches the
// file: by the retry alone once the folder heals, or through the unsaved file when the program
// quits first. The folder is a small tmpfs in this test's own mount namespace, made read-only or
// filled up; the unsaved file lies on another file system, as the runtime folder does.
#include "ModelReceivers.h"
#include "ModelTestKit.h"
#include "testing/MissingPart.h"
#include "testing/SmallFolder.h"
#include "testing/TempHome.h"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using namespace std::chrono_literals;
using testkit::ModelFixture;
using testkit::SmallFolder;
using P = KGDisplayCapturePreset;

struct Choice {
    const char* name;
    std::function<void(QELSenderModel&)> make;
    std::function<bool(const UserDefaults&)> stored;
};

const Choice kChoices[] = {
    {"display mode", [](QELSenderModel& m) { m.setDisplayMode(QELDisplayMode::mirror); },
     [](const UserDefaults& d) { return d.string("qel.displayMode") == "mirror"; }},
    {"picture", [](QELSenderModel& m) { m.setPicture(P::crisp2160p60); },
     [](const UserDefaults& d) {
         return d.stringDictionary("qel.pictures") ==
                UserDefaults::StringDictionary{{"receiver:A", "crisp2160p60"}};
     }},
    {"sound", [](QELSenderModel& m) { m.setSound(QELSound::both); },
     [](const UserDefaults& d) { return d.boolValue("qel.soundOnlyOnIMac") == false; }},
    {"language", [](QELSenderModel& m) { m.setLanguage(KGDisplaySenderLanguage::english); },
     [](const UserDefaults& d) { return d.string("qv.kgdisplaysender.language") == "english"; }},
    {"unencrypted switch", [](QELSenderModel& m) { m.setAllowUnencrypted(false); },
     [](const UserDefaults& d) { return d.boolValue("qel.allowUnencryptedConnections") == false; }},
};

TEST(StoredChoicesUnwritable, EachChoiceReachesTheFileOnceTheFolderHealsOrAtTheNextStart) {
    if (auto why = SmallFolder::enterPrivateMounts(); !why.empty())
        SKIP_MISSING_PART() << "no private mount namespace here (" << why << ")";
    for (const auto fault : {SmallFolder::Fault::readOnly, SmallFolder::Fault::full})
        for (const bool quitFirst : {false, true})
            for (const auto& choice : kChoices) {
                SCOPED_TRACE(std::string(choice.name) +
                             (fault == SmallFolder::Fault::readOnly ? ", read-only folder" : ", full disk") +
                             (quitFirst ? ", quit before it heals" : ", heals while running"));
                testkit::TempDir temp;
                SmallFolder folder(temp.path() / "config");
                ASSERT_TRUE(folder.mounted());
                const auto file = temp.path() / "config" / "defaults.json";
                const auto unsaved = temp.path() / "runtime" / "unsaved-settings.json";
                auto inFile = [&] { return choice.stored(FileUserDefaults(file)); };
                {
                    ModelFixture m;
                    auto defaults = std::make_shared<FileUserDefaults>(file, unsaved);
                    m.f.defaults = defaults;
                    m.f.pairing =
                        std::make_shared<QELPairingStore>("com.vellacor.lumivane.pairing.test", defaults);
                    m.f.neighbours->receivers = {testkit::listedReceiver("A", 5120, false)};
                    auto& model = m.start();
                    ModelFixture::turn();
                    ASSERT_TRUE(std::filesystem::exists(file));
                    ASSERT_FALSE(inFile());

                    folder.breakWith(fault);
                    choice.make(model);
                    ModelFixture::turn();
                    for (auto pause : {1s, 2s, 4s}) // tries that fail again
                        m.f.clock.advance(pause);
                    EXPECT_TRUE(choice.stored(*defaults)) << "the model and the store keep showing it";
                    EXPECT_EQ(m.linesWith("user defaults could not be saved"), 1u);
                    if (!quitFirst) {
                        folder.heal();
                        EXPECT_FALSE(inFile());
                        m.f.clock.advance(8s); // no other change
                        EXPECT_TRUE(inFile());
                        EXPECT_EQ(m.linesWith("user defaults are saved again"), 1u);
                        EXPECT_FALSE(std::filesystem::exists(unsaved));
                        continue;
                    }
                } // the way out, still unwritable
                EXPECT_FALSE(inFile());
                EXPECT_TRUE(std::filesystem::exists(unsaved));
                folder.heal();
                FileUserDefaults nextStart(file, unsaved);
                EXPECT_FALSE(nextStart.unsavedReason());
                EXPECT_TRUE(inFile());
                EXPECT_FALSE(std::filesystem::exists(unsaved));
            }
}

} // namespace
} // namespace lumivane
