/*
 * Checks the exact characters that the progress line writes to a stream. ProgressLine rewrites one
 * line after a '\r' and blanks it with spaces; ProgressAwareShell wraps another shell and clears
 * the line before passing a call on.
 */
#include "app/TerminalProgress.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/ScriptedShell.h"

namespace kn {
namespace {

TEST(ProgressLineTest, RewritesOneLineInPlaceAndClearsIt) {
  std::ostringstream out;
  {
    const std::string hakName = "tds10";
    ProgressLine line(out, hakName);
    line.Step(37, 120, 0, 12);
    line.Step(120, 120, 3, 12);
    line.Step(1, 1, 0, 0);  // shorter: spaces blank the rest of the longer line
    line.Clear();
    line.Clear();  // nothing shown: nothing written
  }
  const std::string a = "Building tds10.hak: tile 37/120, placeable 0/12";
  const std::string b = "Building tds10.hak: tile 120/120, placeable 3/12";
  const std::string c = "Building tds10.hak: tile 1/1, placeable 0/0";
  const std::string cPadded = c + std::string(b.size() - c.size(), ' ');
  // b has 48 characters and c 43, so c is padded with 5 spaces and Clear blanks all 48 columns.
  // The second Clear and the destructor add nothing.
  EXPECT_EQ(out.str(), "\r" + a + "\r" + b + "\r" + cPadded + "\r" + std::string(b.size(), ' ') + "\r");
  EXPECT_EQ(out.str().find('\n'), std::string::npos);
}

TEST(ProgressLineTest, NamesTheHakChosenDuringTheBuild) {
  std::ostringstream out;
  std::string hakName = "KestrelHAK";
  ProgressLine line(out, hakName);
  line.Step(0, 2, 0, 0);
  // The line reads hakName anew at each step, so the string has to outlive it.
  hakName = "Other";  // the save chooser picked another file
  line.Step(1, 2, 0, 0);
  EXPECT_NE(out.str().find("\rBuilding Other.hak: tile 1/2, placeable 0/0"), std::string::npos) << out.str();
}

TEST(ProgressLineTest, LineIsClearedBeforeAnythingElseIsShownAndAtTheEnd) {
  std::ostringstream out;
  ScriptedShell inner;
  inner.answers = {true};
  {
    const std::string hakName = "x";
    ProgressLine line(out, hakName);
    ProgressAwareShell shell(inner, line);
    line.Step(1, 2, 0, 0);
    const std::size_t shown = out.str().size();
    EXPECT_TRUE(shell.AskYesNo("Create x.hak?", "Save"));
    // shown counts the leading '\r' too, so the text to blank is one shorter.
    EXPECT_EQ(out.str().substr(shown), "\r" + std::string(shown - 1, ' ') + "\r");
    shell.Message("Texture \"a\" Not Found", "Error", MessageIcon::Error);
    EXPECT_EQ(shell.ChooseSaveFile(FileChoice{}), std::nullopt);
    line.Step(2, 2, 0, 0);
  }
  // Each call reached the inner shell exactly once.
  EXPECT_EQ(inner.questions.size(), 1u);
  EXPECT_EQ(inner.messages.size(), 1u);
  EXPECT_EQ(inner.choices.size(), 1u);
  EXPECT_EQ(out.str().back(), '\r');  // the destructor cleared the last line
}

}  // namespace
}  // namespace kn
