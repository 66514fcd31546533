// Unsaved changes are never dropped without a word: New, Open, Exit and
// closing the window ask "Save changes to NAME?" while the project is
// modified; Save writes first, Discard drops, Cancel keeps everything. And
// the recovery copy a crashed run leaves is offered at the next start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <string>

#include "platform/Files.h"
#include "project/ProjectFile.h"
#include "project/Recovery.h"
#include "support/CaseName.h"
#include "support/TempFolder.h"
#include "ui/Trees.h"
#include "ui/UndoHistory.h"
#include "ui/support/WindowActions.h"
#include "ui/support/WindowHarness.h"

namespace kn {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSave = 0, kDiscard = 1, kCancel = 2;

class UnsavedChanges : public ::testing::Test {
public:
  void SetUp() override {
    ASSERT_TRUE(folder);
    test::WriteTestArchives(folder);
    Project project;
    Tile& tile = AppendTile(project);
    tile.name = "Start";
    tile.nodes = {test::PlacedNode(test::kNodeA, 0, 1)};
    file = test::WriteProject(folder, "start.knw", project);
    Project other;
    AppendTile(other).name = "Other";
    otherFile = test::WriteProject(folder, "other.knw", other);
    harness = std::make_unique<test::WindowHarness>(folder.Path(), true, folder.Path() / "autosave");
    harness->Show();
    Window().OpenProject(file.string());
  }
  MainWindow& Window() { return harness->Window(); }
  Project& Doc() { return harness->project; }
  // An edit: a new tile from the project tree's popup.
  void Edit() {
    test::ChoosePopupEntry(*harness, nullptr, "New Tile");
    ASSERT_TRUE(Window().Modified());
  }
  std::vector<std::byte> Bytes(const fs::path& path) { return ReadWholeFile(path).value_or(std::vector<std::byte>{}); }
  fs::path CopyOf(int pid) { return folder.Path() / "autosave" / (std::to_string(pid) + ".knw"); }

  test::TempFolder folder{"uiunsaved"};
  fs::path file, otherFile;
  std::unique_ptr<test::WindowHarness> harness;
};

struct QuestionCase {
  const char* what;
  std::function<void(UnsavedChanges&)> command;
  std::size_t answer;
  // What follows the answer: the window open, which project it holds.
  bool closed;
  const char* firstTile;
};

void PrintTo(const QuestionCase& c, std::ostream* out) { *out << c.what; }

class Questions : public UnsavedChanges, public ::testing::WithParamInterface<QuestionCase> {
public:
  static void New(UnsavedChanges& t) { test::TriggerMenu(t.Window(), "actionNew"); }
  static void Open(UnsavedChanges& t) {
    t.harness->shell.files.push_back(t.otherFile.string());
    test::TriggerMenu(t.Window(), "actionOpen");
  }
  static void OpenByName(UnsavedChanges& t) { t.Window().OpenProject(t.otherFile.string()); }
  static void Exit(UnsavedChanges& t) {
    test::TriggerMenu(t.Window(), "actionExit");
    QCoreApplication::processEvents();  // the posted close
  }
  static void Close(UnsavedChanges& t) { t.Window().close(); }
};

TEST_P(Questions, AskBeforeTheProjectGoes) {
  const QuestionCase& c = GetParam();
  Edit();
  const std::vector<std::byte> edited = EncodeProject(Doc());
  harness->shell.buttonAnswers.push_back(c.answer);
  c.command(*this);
  ASSERT_EQ(harness->shell.asked.size(), 1u);
  EXPECT_EQ(harness->shell.asked[0].text, "Save changes to start.knw?");
  EXPECT_EQ(harness->shell.askedButtons[0], (std::vector<std::string>{"Save", "Discard", "Cancel"}));
  // Save writes the edited project to its file, without a chooser; the others leave the file alone.
  EXPECT_EQ(Bytes(file) == edited, c.answer == kSave);
  EXPECT_EQ(harness->shutdowns > 0, c.closed);
  if (!c.closed) {
    ASSERT_FALSE(Doc().tiles.empty());
    EXPECT_EQ(Doc().tiles[0]->name, c.firstTile);
    EXPECT_EQ(Window().Modified(), c.answer == kCancel);
    if (c.answer == kCancel) {
      EXPECT_EQ(EncodeProject(Doc()), edited);
    }
  }
  // Unmodified now (or still, after Cancel, modified): a second time asks only then.
  harness->shell.asked.clear();
  if (!c.closed && c.answer != kCancel) {
    harness->shell.files.push_back(otherFile.string());
    test::TriggerMenu(Window(), "actionOpen");
    EXPECT_TRUE(harness->shell.asked.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Questions,
    ::testing::Values(QuestionCase{"NewSave", Questions::New, kSave, false, "Tile #0"},
                      QuestionCase{"NewDiscard", Questions::New, kDiscard, false, "Tile #0"},
                      QuestionCase{"NewCancel", Questions::New, kCancel, false, "Start"},
                      QuestionCase{"OpenSave", Questions::Open, kSave, false, "Other"},
                      QuestionCase{"OpenDiscard", Questions::Open, kDiscard, false, "Other"},
                      QuestionCase{"OpenCancel", Questions::Open, kCancel, false, "Start"},
                      QuestionCase{"OpenByNameDiscard", Questions::OpenByName, kDiscard, false, "Other"},
                      QuestionCase{"OpenByNameCancel", Questions::OpenByName, kCancel, false, "Start"},
                      QuestionCase{"ExitSave", Questions::Exit, kSave, true, ""},
                      QuestionCase{"ExitDiscard", Questions::Exit, kDiscard, true, ""},
                      QuestionCase{"ExitCancel", Questions::Exit, kCancel, false, "Start"},
                      QuestionCase{"CloseSave", Questions::Close, kSave, true, ""},
                      QuestionCase{"CloseDiscard", Questions::Close, kDiscard, true, ""},
                      QuestionCase{"CloseCancel", Questions::Close, kCancel, false, "Start"}),
    test::CaseName());

TEST_F(UnsavedChanges, NothingIsAskedWhenTheProjectIsClean) {
  test::TriggerMenu(Window(), "actionNew");
  harness->shell.files.push_back(file.string());
  test::TriggerMenu(Window(), "actionOpen");
  Window().close();
  EXPECT_TRUE(harness->shell.asked.empty());
  EXPECT_EQ(harness->shutdowns, 1);
}

TEST_F(UnsavedChanges, ASaveThatDoesNotHappenKeepsEverythingOpen) {
  // A new project's first save asks for its file; cancelling it cancels the close.
  test::TriggerMenu(Window(), "actionNew");
  Edit();
  harness->shell.buttonAnswers.push_back(kSave);
  Window().close();
  ASSERT_EQ(harness->shell.asked.size(), 1u);
  EXPECT_EQ(harness->shell.asked[0].text, "Save changes to Untitled?");
  EXPECT_EQ(harness->shell.choices.size(), 1u);
  EXPECT_EQ(harness->shutdowns, 0);
  EXPECT_TRUE(Window().Modified());
  // One that fails (its folder is missing) keeps it open as well.
  harness->shell.buttonAnswers.push_back(kSave);
  harness->shell.files.push_back((folder.Path() / "no/such/folder/x.knw").string());
  Window().close();
  EXPECT_EQ(harness->shutdowns, 0);
  EXPECT_EQ(harness->shell.messages.size(), 1u);
  // Saved to a file at last, the title names it.
  harness->shell.files.push_back((folder.Path() / "named.knw").string());
  test::TriggerMenu(Window(), "actionSave");
  EXPECT_FALSE(Window().Modified());
  EXPECT_EQ(Window().windowTitle().toStdString(), "named.knw[*] \u2014 Kestrel NWN");
}

TEST_F(UnsavedChanges, TheRecoveryCopyFollowsTheUnsavedChanges) {
  const int pid = static_cast<int>(QCoreApplication::applicationPid());
  Window().WriteRecoveryCopyNow();
  EXPECT_FALSE(fs::exists(CopyOf(pid))) << "nothing unsaved, nothing kept";
  Edit();
  Window().WriteRecoveryCopyNow();
  EXPECT_EQ(Bytes(CopyOf(pid)), EncodeProject(Doc()));
  QTest::keyClick(&Window(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(fs::exists(CopyOf(pid))) << "saved: gone";
  Edit();
  Window().WriteRecoveryCopyNow();
  EXPECT_TRUE(fs::exists(CopyOf(pid)));
  test::TriggerMenu(Window(), "actionUndo");
  EXPECT_FALSE(fs::exists(CopyOf(pid))) << "undone back to the saved state: gone";
  Edit();
  Window().WriteRecoveryCopyNow();
  harness->shell.buttonAnswers.push_back(kDiscard);
  Window().close();
  EXPECT_FALSE(fs::exists(CopyOf(pid))) << "discarded at the end: gone";
}

TEST_F(UnsavedChanges, TheTimersCopyWaitsForTheHakBuildThatChangesTheRecords) {
  const fs::path copy = CopyOf(static_cast<int>(QCoreApplication::applicationPid()));
  harness->settings.hakPath = folder.Path().string() + "/";
  harness->shell.answers = {true};  // create the HAK
  Edit();
  ASSERT_FALSE(fs::exists(copy));
  auto* timer = Window().findChild<QTimer*>("autosaveTimer");
  ASSERT_NE(timer, nullptr);
  // Due at once: it comes while the build runs on its thread and the
  // window waits for it.
  timer->start(0);
  test::MenuAction(Window(), "actionCreateHak")->trigger();
  EXPECT_FALSE(fs::exists(copy)) << "written while the build was changing the records";
  ASSERT_TRUE(fs::exists(folder.Path() / "KestrelHAK.hak"));
  // Once the build is done, the next time writes it, with what the build changed.
  QTest::qWait(20);
  EXPECT_EQ(Bytes(copy), EncodeProject(Doc()));
}

TEST_F(UnsavedChanges, EveryFiftiethStepWritesTheRecoveryCopy) {
  // The window's timer waits 60 s; the steps do not.
  const fs::path copy = CopyOf(static_cast<int>(QCoreApplication::applicationPid()));
  for (int i = 1; i < 50; ++i) Edit();
  EXPECT_FALSE(fs::exists(copy));
  Edit();
  EXPECT_EQ(Bytes(copy), EncodeProject(Doc()));
  // Taking steps back and forth is no new step.
  for (int i = 0; i < 3; ++i) test::TriggerMenu(Window(), "actionUndo");
  ASSERT_TRUE(fs::remove(copy));
  for (int i = 0; i < 3; ++i) test::TriggerMenu(Window(), "actionRedo");
  EXPECT_FALSE(fs::exists(copy));
}

// A copy a crashed run left (its process is gone): Restore, Discard, a damaged one.
class Recovery : public UnsavedChanges {
protected:
  // Writes the crashed run's copy: the start project with one more tile.
  std::vector<std::byte> Crash(int pid, const fs::path& original) {
    Project crashed = std::move(*DecodeProject(Bytes(file)));
    AppendTile(crashed).name = "Unsaved";
    EXPECT_TRUE(WriteRecoveryCopy(folder.Path() / "autosave", pid, crashed, original));
    return EncodeProject(crashed);
  }
  // A process id that no process has.
  static constexpr int kGone = 4194000;
};

TEST_F(Recovery, RestoreOpensTheCopyAsAModifiedProjectOfItsFile) {
  const std::vector<std::byte> crashed = Crash(kGone, file);
  harness->shell.buttonAnswers.push_back(0);  // Restore
  Window().OfferRecovery();
  ASSERT_EQ(harness->shell.asked.size(), 1u);
  const std::string& text = harness->shell.asked[0].text;
  EXPECT_EQ(text.rfind("Kestrel NWN was not closed properly. Restore the unsaved changes to start.knw from ", 0), 0u)
      << text;
  EXPECT_EQ(harness->shell.askedButtons[0], (std::vector<std::string>{"Restore", "Discard"}));
  EXPECT_EQ(EncodeProject(Doc()), crashed);
  EXPECT_TRUE(Window().Modified());
  EXPECT_EQ(Window().windowTitle().toStdString(), "start.knw[*] \u2014 Kestrel NWN");
  EXPECT_FALSE(fs::exists(CopyOf(kGone)));
  // Kept as this run's copy until it is saved, to the original file.
  const int pid = static_cast<int>(QCoreApplication::applicationPid());
  EXPECT_EQ(Bytes(CopyOf(pid)), crashed);
  QTest::keyClick(&Window(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(harness->shell.choices.empty());
  EXPECT_EQ(Bytes(file), crashed);
  EXPECT_FALSE(fs::exists(CopyOf(pid)));
}

TEST_F(Recovery, DiscardDeletesTheCopyAndADamagedOneIsRefusedOnce) {
  Crash(kGone, {});
  harness->shell.buttonAnswers.push_back(1);  // Discard
  Window().OfferRecovery();
  ASSERT_EQ(harness->shell.asked.size(), 1u);
  EXPECT_NE(harness->shell.asked[0].text.find("to Untitled from"), std::string::npos);
  EXPECT_FALSE(fs::exists(CopyOf(kGone)));
  EXPECT_FALSE(Window().Modified());
  EXPECT_EQ(Doc().tiles[0]->name, "Start");

  ASSERT_TRUE(WriteFileAtomically(CopyOf(kGone), std::string_view("V0.2 and then nothing")));
  harness->shell.asked.clear();
  Window().OfferRecovery();
  EXPECT_TRUE(harness->shell.asked.empty());
  ASSERT_EQ(harness->shell.messages.size(), 1u);
  EXPECT_EQ(harness->shell.messages[0].text, "Invalid File");
  EXPECT_FALSE(fs::exists(CopyOf(kGone)));
  EXPECT_EQ(Doc().tiles[0]->name, "Start");
  // A box closed without an answer leaves the copy for the next start.
  Crash(kGone, file);
  Window().OfferRecovery();
  EXPECT_TRUE(fs::exists(CopyOf(kGone)));
  EXPECT_FALSE(Window().Modified());
}

}  // namespace
}  // namespace kn
