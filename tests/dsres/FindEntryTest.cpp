#include <string.h>  // memmem

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <string>
#include <string_view>
#include <vector>

#include "dsres/ResourceArchive.h"
#include "support/CaseName.h"
#include "support/TempFolder.h"
#include "support/TextLines.h"
#include "tools/formats/ArchiveWriter.h"

namespace kn {
namespace {

struct PatternCase {
  const char* what;
  const char* name;
  std::optional<std::string_view> suffix;
  std::optional<std::string_view> set;
  const char* pattern;
};

void PrintTo(const PatternCase& c, std::ostream* os) {
  *os << c.what << ": " << testing::PrintToString(c.name) << ", suffix " << testing::PrintToString(c.suffix)
      << ", set " << testing::PrintToString(c.set) << " -> " << testing::PrintToString(c.pattern);
}

class SearchPattern : public testing::TestWithParam<PatternCase> {};

TEST_P(SearchPattern, IsBuiltFromNameSuffixAndSet) {
  const PatternCase& c = GetParam();
  EXPECT_EQ(BuildSearchPattern(c.name, c.suffix, c.set), c.pattern);
}

constexpr std::nullopt_t kNone = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    FindEntry, SearchPattern,
    testing::Values(
        // No set: the name as it is; a suffix (also "") lower-cases the whole pattern.
        PatternCase{"NoSuffixKeepsTheCase", "t_abc01_Floor", kNone, kNone, "t_abc01_Floor"},
        PatternCase{"EmptySuffixLowerCases", "Item_A", "", kNone, "item_a"},
        PatternCase{"SuffixIsAddedLowerCase", "Item_A", ".ASP", kNone, "item_a.asp"},
        // Set rewrite: the segment after the second underscore becomes the set.
        PatternCase{"SetReplacesTheThirdSegment", "b_t_abc01_wall", ".raw", "def02", "b_t_def02_wall.raw"},
        PatternCase{"SetRewriteIsLowerCase", "B_T_Abc01_Wall_Top", ".raw", "DEF02", "b_t_def02_wall_top.raw"},
        PatternCase{"SetAfterTwoUnderscoresDropsTheTail", "b_t_abc01", kNone, "def02", "b_t_def02"},
        PatternCase{"SetAfterAnEmptySegment", "b__abc01", kNone, "x", "b__x"},
        PatternCase{"SetIgnoredWithOneUnderscore", "b_wall", ".raw", "def02", "b_wall.raw"},
        PatternCase{"SetIgnoredWithoutUnderscore", "plain", kNone, "def02", "plain"},
        // Any-set: from the first underscore at or after the fifth character.
        PatternCase{"AnySetFromAnUnderscorePastTheFifthCharacter", "b_t_abc01_wall", ".raw", "", "_wall.raw"},
        PatternCase{"AnySetFromAnUnderscoreAtTheFifthCharacter", "abcd_x_y", kNone, "", "_x_y"},
        PatternCase{"AnySetWithoutSuchUnderscoreFromTheFifthCharacter", "b_t_abcdef", kNone, "", "abcdef"},
        PatternCase{"AnySetOfAShortNameLeavesTheSuffix", "b_t", ".raw", "", ".raw"}),
    test::CaseName());

// root: art/ { t_abc01_floor-big.sno, deep/ { t_abc01_floor.sno } , m_xyz/ { other.sno } },
//       t_abc01_floor.sno, m_xyz_1.asp, Item_A.asp, item_a.asp, b_t_def02_wall.raw, b_t_abc01_wall.raw
ArchiveBuilder World() {
  ArchiveBuilder b;
  b.AddFile("art/t_abc01_floor-big.sno", "big");
  b.AddFile("art/deep/t_abc01_floor.sno", "deep exact");
  b.AddFile("art/m_xyz/other.sno", "other");
  b.AddFile("t_abc01_floor.sno", "root exact");
  b.AddFile("m_xyz_1.asp", "aspect");
  b.AddFile("Item_A.asp", "upper");
  b.AddFile("item_a.asp", "lower");
  b.AddFile("b_t_def02_wall.raw", "def02");
  b.AddFile("b_t_abc01_wall.raw", "abc01");
  return b;
}

std::string Found(const ResourceEntry* e) { return e ? e->name : "<none>"; }

TEST(FindEntry, FirstMatchInDepthFirstStoredOrderOnFileNamesOnly) {
  auto archive = OpenArchiveFromMemory(World().Bytes());
  struct Row {
    const char* name;
    std::optional<std::string_view> suffix;
    std::optional<std::string_view> set;
    const char* found;
  };
  const Row rows[] = {
      // A longer name earlier in depth-first order wins over later exact ones.
      {"t_abc01_floor", kNone, kNone, "t_abc01_floor-big.sno"},
      {"t_abc01_floor.sno", kNone, kNone, "t_abc01_floor.sno"},
      // The directory m_xyz never matches; the file after it does.
      {"m_xyz", kNone, kNone, "m_xyz_1.asp"},
      // Without a suffix the case must match; with one the pattern is lower case.
      {"Item_A", kNone, kNone, "Item_A.asp"},
      {"Item_A", "", kNone, "item_a.asp"},
      {"ITEM_A", kNone, kNone, "<none>"},
      // Texture set rewrite, then the any-set fallback.
      {"b_t_abc01_wall", ".raw", "def02", "b_t_def02_wall.raw"},
      {"b_t_abc01_wall", ".raw", "zzz09", "<none>"},
      {"b_t_abc01_wall", ".raw", "", "b_t_def02_wall.raw"},
      {"art", kNone, kNone, "<none>"},
      {"nothing", kNone, kNone, "<none>"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Found(FindEntry(*archive, r.name, r.suffix, r.set)), r.found);
  }
  // The same again, in reverse, on a fresh archive: remembered results are the scan's.
  auto fresh = OpenArchiveFromMemory(World().Bytes());
  for (auto it = std::rbegin(rows); it != std::rend(rows); ++it) {
    SCOPED_TRACE(it->name);
    EXPECT_EQ(Found(FindEntry(*fresh, it->name, it->suffix, it->set)), it->found);
    EXPECT_EQ(Found(FindEntry(*fresh, it->name, it->suffix, it->set)), it->found);
  }
}

TEST(FindEntry, ReturnsTheEntryOfTheTreeAndSearchesFromAStartEntry) {
  auto archive = OpenArchiveFromMemory(World().Bytes());
  const ResourceEntry* art = &archive->Root().children[0];
  const ResourceEntry* deep = &art->children[1];
  const ResourceEntry* exact = FindEntry(*archive, "t_abc01_floor.sno", deep, std::nullopt, std::nullopt);
  EXPECT_EQ(exact, &deep->children[0]);
  EXPECT_EQ(FindEntry(*archive, "m_xyz_1", deep, std::nullopt, std::nullopt), nullptr);  // outside the subtree
  EXPECT_EQ(FindEntry(*archive, "m_xyz_1", std::nullopt, std::nullopt), &archive->Root().children[2]);
  EXPECT_EQ(FindEntry(*archive, "x", nullptr, std::nullopt, std::nullopt), nullptr);
}

TEST(FindEntry, PassesOverInvalidEntries) {
  ArchiveBuilder b;
  ArchiveFileOptions broken;
  broken.invalid = true;
  b.AddFile("a/t_abc01_floor.sno", "broken", broken);
  b.AddFile("b/t_abc01_floor.sno", "good");
  b.AddFile("c/t_abc01_only.sno", "broken", broken);
  auto archive = OpenArchiveFromMemory(b.Bytes());
  const ResourceEntry* e = FindEntry(*archive, "t_abc01_floor", std::nullopt, std::nullopt);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e, &archive->Root().children[1].children[0]);
  EXPECT_EQ(FindEntry(*archive, "t_abc01_only", std::nullopt, std::nullopt), nullptr);
  EXPECT_EQ(FindEntry(*archive, "t_abc01_only", &archive->Root().children[2], std::nullopt, std::nullopt), nullptr);
}

// The files of the subtree in depth-first stored order, invalid ones left out:
// what a first lookup must agree with, found the plain way.
void FilesInOrder(const ResourceEntry& dir, std::vector<const ResourceEntry*>& out) {
  for (const ResourceEntry& child : dir.children) {
    if (child.isDirectory) {
      FilesInOrder(child, out);
    } else if (!child.IsInvalid()) {
      out.push_back(&child);
    }
  }
}

const ResourceEntry* FirstContaining(const ResourceEntry& dir, std::string_view pattern) {
  std::vector<const ResourceEntry*> files;
  FilesInOrder(dir, files);
  for (const ResourceEntry* f : files) {
    if (f->name.find(pattern) != std::string_view::npos) return f;
  }
  return nullptr;
}

TEST(FindEntry, FirstLookupsAgreeWithAScanOfTheNamesInOrder) {
  ArchiveBuilder b;
  ArchiveFileOptions broken;
  broken.invalid = true;
  b.AddFile("a/x_first.sno", "broken", broken);  // the first file in order, but invalid
  b.AddFile("a/ab", "1");
  b.AddFile("a/cd/ef", "2");
  b.AddFile("a/cd/gh_i.sno", "3");
  b.AddDirectory("a/empty");
  b.AddFile("b/ghost.raw", "broken", broken);
  b.AddFile("b/abcd.asp", "4");
  b.AddFile("b/ij/ghost", "5");
  b.AddFile("zz_last.raw", "6");
  auto archive = OpenArchiveFromMemory(b.Bytes());
  using namespace std::string_view_literals;
  const std::string_view patterns[] = {
      ""sv,           // the first valid file
      "ab"sv,         // a whole name, also inside a later one
      "bc"sv,         // inside a name only
      "bcd"sv,        // at its end
      "efgh"sv,       // the end of one name and the start of the next
      "ef\0gh"sv,    // the same with the zero byte between them
      "\0"sv,        // a zero byte alone
      "ab\0"sv,      // a name and a zero byte after it
      "ghost"sv,      // an invalid file first, then a valid one
      "x_first"sv,    // only in an invalid file
      "cd"sv,         // only in a directory name
      "w"sv,          // the last byte of the last file
      "zz_last.raw"sv,
      "zz_last.raw!"sv,  // longer than any name it could be in
      "nothing"sv,
  };
  // Two passes on one archive: first lookups, then remembered ones.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::string_view pattern : patterns) {
      SCOPED_TRACE(testing::PrintToString(std::string(pattern)) + " pass " + std::to_string(pass));
      const ResourceEntry* expected = FirstContaining(archive->Root(), pattern);
      if (pattern.find('\0') != std::string_view::npos) {
        ASSERT_EQ(expected, nullptr);  // no name holds a zero byte
      }
      EXPECT_EQ(FindEntry(*archive, pattern, std::nullopt, std::nullopt), expected);
      // Below a directory of the tree, also once the root's names are listed.
      const ResourceEntry& b0 = archive->Root().children[1];
      EXPECT_EQ(FindEntry(*archive, pattern, &b0, std::nullopt, std::nullopt), FirstContaining(b0, pattern));
    }
  }
  EXPECT_EQ(Found(FindEntry(*archive, "", std::nullopt, std::nullopt)), "ab");
  EXPECT_EQ(Found(FindEntry(*archive, "ghost", std::nullopt, std::nullopt)), "ghost");
  EXPECT_EQ(FindEntry(*archive, "ghost", std::nullopt, std::nullopt), &archive->Root().children[1].children[2].children[0]);
}

// The first file in order whose name contains pattern, as a plain search of
// every name laid end to end finds it.
class PlainSearch {
public:
  explicit PlainSearch(const ResourceEntry& root) {
    FilesInOrder(root, files_);
    for (const ResourceEntry* f : files_) {
      starts_.push_back(text_.size());
      text_.append(f->name.View());
      text_.push_back('\0');
    }
  }
  const std::vector<const ResourceEntry*>& Files() const { return files_; }
  const ResourceEntry* First(std::string_view pattern) const {
    if (files_.empty() || pattern.find('\0') != std::string_view::npos) return nullptr;
    if (pattern.empty()) return files_.front();
    const void* found = memmem(text_.data(), text_.size(), pattern.data(), pattern.size());
    if (found == nullptr) return nullptr;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
    auto after = std::upper_bound(starts_.begin(), starts_.end(), at);
    return files_[static_cast<std::size_t>(after - starts_.begin()) - 1];
  }

private:
  std::vector<const ResourceEntry*> files_;
  std::vector<std::size_t> starts_;
  std::string text_;
};

// Every name of a world at the game's scale (120 000 unrelated entries
// beside the tiles' nodes and textures and the placeables' aspects), and
// what the build makes of them, is looked up as the plain search finds it:
// whole names, stems, names cut at either end, in other case, with texture
// sets rewritten and any set. The unrelated entries are taken every 601st.
TEST(FindEntry, EveryLookupOfALargeWorldFindsWhatAPlainSearchFinds) {
  test::TempFolder folder("findentry");
  ASSERT_TRUE(folder);
  const std::string command = test::ShellQuoted(KN_SAMPLE_TOOL) +
                              " --large --tiles 8 --texture-size 4 --texture-sets 6 --placeables 4 " +
                              test::ShellQuoted((folder / "w").string()) + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char* file : {"Terrain.dsres", "Objects.dsres"}) {
    SCOPED_TRACE(file);
    auto archive = OpenArchive(folder / "w" / file);
    ASSERT_TRUE(archive && archive->Health());
    const PlainSearch plain(archive->Root());
    ASSERT_GT(plain.Files().size(), 60000u);
    std::size_t looked = 0;
    for (std::size_t i = 0; i < plain.Files().size(); ++i) {
      const std::string name(plain.Files()[i]->name);
      if (name.starts_with("entry_") && i % 601 != 0) continue;
      const std::string stem = name.substr(0, name.find('.'));
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      const std::string patterns[] = {
          name,
          stem,
          stem.substr(1),
          stem.substr(0, stem.size() - 1),
          upper,
          BuildSearchPattern(upper.substr(0, upper.find('.')), ".raw", std::nullopt),
          BuildSearchPattern(stem, ".raw", "grs01"),
          BuildSearchPattern(stem, ".raw", "xyz99"),
          BuildSearchPattern(stem, ".raw", ""),
          BuildSearchPattern(stem, "", std::nullopt),
      };
      for (const std::string& pattern : patterns) {
        ++looked;
        ASSERT_EQ(FindEntry(*archive, pattern, std::nullopt, std::nullopt), plain.First(pattern))
            << "pattern " << testing::PrintToString(pattern) << " of " << name;
      }
    }
    EXPECT_GT(looked, 1500u);
  }
}

TEST(FindEntry, EmptyArchiveFindsNothing) {
  auto archive = OpenArchiveFromMemory(ArchiveBuilder().Bytes());
  EXPECT_EQ(FindEntry(*archive, "", std::nullopt, std::nullopt), nullptr);
  EXPECT_EQ(FindEntry(*archive, "t_abc01", ".raw", ""), nullptr);
}

}  // namespace
}  // namespace kn
