#include "platform/TerminalShell.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/Files.h"
#include "support/TempFolder.h"

namespace kn {
namespace {

namespace fs = std::filesystem;

TEST(TerminalShellTest, MessageIsCaptionColonText) {
  std::istringstream in;
  std::ostringstream err;
  TerminalShell shell(in, err);
  shell.Message("Invalid File", "Error!", MessageIcon::Warning);
  shell.Message("Incomplete Tile", "Error", MessageIcon::Error);
  EXPECT_EQ(err.str(), "Error!: Invalid File\nError: Incomplete Tile\n");
}

TEST(TerminalShellTest, YesOnlyForALineStartingWithY) {
  struct Row {
    const char* input;
    bool answer;
  };
  const Row rows[] = {
      {"y\n", true},  {"Y\n", true},    {"yes\n", true}, {"Yep\r\n", true}, {"n\n", false},
      {"\n", false},  {" y\n", false},  {"ok\n", false}, {"", false},       {"y", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    std::istringstream in(row.input);
    std::ostringstream err;
    TerminalShell shell(in, err);
    EXPECT_EQ(shell.AskYesNo("Create tds10.hak?", "Save"), row.answer);
    EXPECT_EQ(err.str().rfind("Save: Create tds10.hak? ", 0), 0u) << err.str();
  }
}

TEST(TerminalShellTest, EveryQuestionReadsItsOwnLineAndEndOfInputAnswersNo) {
  std::istringstream in("y\nn\ny\n");
  std::ostringstream err;
  TerminalShell shell(in, err);
  EXPECT_TRUE(shell.AskYesNo("1", "Save"));
  EXPECT_FALSE(shell.AskYesNo("2", "Save"));
  EXPECT_TRUE(shell.AskYesNo("3", "Save"));
  EXPECT_FALSE(shell.AskYesNo("4", "Save"));
  EXPECT_FALSE(shell.AskYesNo("5", "Save"));
}

// An answer is read up to a bound: a longer one is no answer and ends the
// reading of answers (the stream may never have a line end).
TEST(TerminalShellTest, AnswerLongerThanTheBoundAnswersNoAndEndsTheAnswers) {
  const std::size_t bound = TerminalShell::kMaxAnswerBytes;
  {
    std::istringstream in(std::string(bound, 'y') + "\ny\n");
    std::ostringstream err;
    TerminalShell shell(in, err);
    EXPECT_TRUE(shell.AskYesNo("1", "Save"));
    EXPECT_TRUE(shell.AskYesNo("2", "Save"));
    EXPECT_EQ(err.str().find("longer than"), std::string::npos) << err.str();
  }
  {
    std::istringstream in(std::string(bound + 1, 'y') + "\ny\n");
    std::ostringstream err;
    TerminalShell shell(in, err);
    EXPECT_FALSE(shell.AskYesNo("1", "Save"));
    EXPECT_FALSE(shell.AskYesNo("2", "Save"));
    FileChoice choice;
    choice.title = "Save As";
    EXPECT_EQ(shell.ChooseSaveFile(choice), std::nullopt);
    EXPECT_FALSE(shell.CanAskAgain());
    const std::string text = err.str();
    const std::string said = "kestrel-nwn: an answer longer than 4096 bytes is no answer; no more answers are read\n";
    ASSERT_NE(text.find(said), std::string::npos) << text;
    EXPECT_EQ(text.find(said), text.rfind(said)) << text;
  }
}

class TerminalShellFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_);
    std::ofstream(dir_ / "Terrain.dsres") << "";
  }
  test::TempFolder dir_{"shell"};
};

TEST_F(TerminalShellFileTest, OpenChoiceTakesALineAndCancelsOnEmptyLineOrEndOfInput) {
  FileChoice choice;
  choice.title = "Locate";
  std::string existing = (dir_ / "Terrain.dsres").string();
  {
    std::istringstream in(existing + "\n");
    std::ostringstream err;
    TerminalShell shell(in, err);
    EXPECT_EQ(shell.ChooseOpenFile(choice), existing);
    EXPECT_NE(err.str().find("Locate"), std::string::npos);
  }
  for (const char* input : {"\n", ""}) {
    std::istringstream in(input);
    std::ostringstream err;
    TerminalShell shell(in, err);
    EXPECT_EQ(shell.ChooseOpenFile(choice), std::nullopt);
  }
}

TEST_F(TerminalShellFileTest, OpenChoiceThatMustExistAsksAgainAndAddsTheDefaultExtension) {
  FileChoice choice;
  choice.title = "Locate";
  choice.defaultExtension = "dsres";
  choice.mustExist = true;
  std::string missing = (dir_ / "nothing.dsres").string();
  std::string withoutExtension = (dir_ / "Terrain").string();
  std::istringstream in(missing + "\n" + withoutExtension + "\n");
  std::ostringstream err;
  TerminalShell shell(in, err);
  EXPECT_EQ(shell.ChooseOpenFile(choice), (dir_ / "Terrain.dsres").string());
  EXPECT_NE(err.str().find(missing + ": no such file"), std::string::npos) << err.str();

  std::istringstream only(missing + "\n");
  TerminalShell ended(only, err);
  EXPECT_EQ(ended.ChooseOpenFile(choice), std::nullopt);  // end of input after the refusal
}

TEST_F(TerminalShellFileTest, SaveChoiceAsksBeforeReplacingAFile) {
  FileChoice choice;
  choice.title = "Save HAK";
  choice.defaultExtension = "hak";
  choice.confirmOverwrite = true;
  std::ofstream(dir_ / "old.hak") << "x";
  std::string old = (dir_ / "old").string();
  std::string fresh = (dir_ / "new").string();
  {
    std::istringstream in(old + "\nn\n" + fresh + "\n");
    std::ostringstream err;
    TerminalShell shell(in, err);
    EXPECT_EQ(shell.ChooseSaveFile(choice), fresh + ".hak");
  }
  {
    std::istringstream in(old + "\ny\n");
    std::ostringstream err;
    TerminalShell shell(in, err);
    EXPECT_EQ(shell.ChooseSaveFile(choice), old + ".hak");
  }
  {
    std::istringstream in(old + "\n");  // the question meets end of input: No, then cancel
    std::ostringstream err;
    TerminalShell shell(in, err);
    EXPECT_EQ(shell.ChooseSaveFile(choice), std::nullopt);
  }
}

TEST_F(TerminalShellFileTest, RelativeNamesAreTakenInTheChoosersFolder) {
  FileChoice choice;
  choice.title = "Save HAK";
  choice.defaultExtension = "hak";
  choice.initialFolder = dir_.Path().string();
  choice.initialName = "KestrelHAK.hak";
  std::istringstream in("my\n");
  std::ostringstream err;
  TerminalShell shell(in, err);
  EXPECT_EQ(shell.ChooseSaveFile(choice), (dir_ / "my.hak").string());
  // The prompt shows the pre-filled name and the folder it is taken in.
  EXPECT_NE(err.str().find("[KestrelHAK.hak] [in " + dir_.Path().string() + "]"), std::string::npos) << err.str();

  choice.mustExist = true;
  choice.defaultExtension = "dsres";
  std::istringstream open("Terrain\n");
  TerminalShell opener(open, err);
  EXPECT_EQ(opener.ChooseOpenFile(choice), (dir_ / "Terrain.dsres").string());
}

// Answers from a pipe or a file are not echoed, and cannot be corrected.
TEST_F(TerminalShellFileTest, PipedAnswersEndTheirPromptLineAndAreNotAskedAgain) {
  std::istringstream in("y\n" + (dir_ / "missing.dsres").string() + "\nnever read\n");
  std::ostringstream err;
  TerminalShell shell(in, err, TerminalShell::Input::Piped);
  EXPECT_FALSE(shell.CanAskAgain());
  EXPECT_TRUE(shell.AskYesNo("Create tds10.hak?", "Save"));
  FileChoice choice;
  choice.title = "Locate";
  choice.mustExist = true;
  // The path comes back as it is, for the caller to judge: asking again would get the same answer.
  EXPECT_EQ(shell.ChooseOpenFile(choice), (dir_ / "missing.dsres").string());
  EXPECT_EQ(err.str(), "Save: Create tds10.hak? [y/N] \nLocate (empty line cancels): \n");

  std::istringstream typed("y\n");
  std::ostringstream echoed;
  TerminalShell terminal(typed, echoed);  // a terminal showed the answer and its line end itself
  EXPECT_TRUE(terminal.CanAskAgain());
  EXPECT_TRUE(terminal.AskYesNo("Create tds10.hak?", "Save"));
  EXPECT_EQ(echoed.str(), "Save: Create tds10.hak? [y/N] ");
}

}  // namespace
}  // namespace kn
