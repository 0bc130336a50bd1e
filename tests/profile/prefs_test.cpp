/*
 * Checks how preferences travel between memory and prefs.json, and how single settings are
 * changed. The file reader takes any text for a text key but refuses the whole file over one wrong
 * type, while set_pref takes just the exact words it knows. The file tests write, load and save in
 * the fixture's temporary folder; the rest work on strings and Prefs values in memory. Because
 * load_prefs returns plain Prefs with no error, a refused file shows up as equality with
 * default_prefs.
 */
#include "profile/prefs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "profile_env.h"
#include "test_support/file_size_limit.h"

namespace velmorin {
namespace {

using PrefsFileTest = ProfileTest;

// The fixture has not created the profile folder at this point, so its absence afterwards shows
// that loading has no side effect on disk.
TEST_F(PrefsFileTest, MissingFileGivesDefaultsAndCreatesNothing) {
  EXPECT_EQ(load_prefs(), default_prefs());
  EXPECT_FALSE(std::filesystem::exists(profile_dir()));
}

// A refused file counts for nothing: with {"theme": "light", "search_custom": 3} the theme comes
// out as the default dark, not light, although that key was fine. The long array is refused
// because it holds more values than there are keys.
TEST_F(PrefsFileTest, UnreadableFilesFallBackToDefaultsWhole) {
  const char* files[] = {
      "",
      "   \n\t ",
      "{} x",
      "{}{}",
      "\xEF\xBB\xBF{}",                          // byte-order mark
      R"({"theme": "light", "theme": "dark"})",  // duplicate key
      R"({"warn_on_close": "false"})",           // wrong type
      R"({"warn_on_close": null})",
      R"({"theme": "light", "search_custom": 3})",  // a good key does not survive a bad one
      R"("light")",
      R"([true, true, true, true, true, "a", "b", "c", true, true, true, true, true, true, true, true, true, true, true])",
      "{\"theme\": \"\xff\"}",  // not UTF-8
      "{\"theme\": \"light\"",  // cut short
  };
  for (const char* content : files) {
    write("prefs.json", content);
    EXPECT_EQ(load_prefs(), default_prefs()) << content;
  }
}

// Keys match byte for byte, so "Theme" is an unknown key that neither overwrites "theme" nor
// counts as its duplicate. Unknown values are skipped however deeply they nest.
TEST_F(PrefsFileTest, ReadsKnownKeysAndSkipsTheRest) {
  write("prefs.json",
        R"({"theme": "light", "Theme": "dark", "extra": {"deep": [1, {"x": null}]}, "web_search": true})");
  Prefs prefs = load_prefs();
  Prefs expected = default_prefs();
  expected.theme = "light";
  expected.web_search = true;
  EXPECT_EQ(prefs, expected);
}

// The reader does not apply the word lists of set_pref, so code that uses these texts must cope
// with unlisted ones, as build_search_url does by falling back to DuckDuckGo.
TEST(PrefsReader, TakesAnyTextForTextKeys) {
  auto prefs = deserialize_prefs(R"({"theme": "blue", "search_engine": "Brave"})");
  ASSERT_TRUE(prefs);
  EXPECT_EQ(prefs->theme, "blue");
  EXPECT_EQ(prefs->search_engine, "Brave");
}

// An array fills the keys in declared order, here the first eight. Each value given differs from
// its default, so a shift by one place would show in the checks.
TEST(PrefsReader, ReadsThePositionalFormWithDefaultsForTheRest) {
  auto prefs = deserialize_prefs(R"([false, false, false, true, true, "brave", "https://s/?q=%s", "light"])");
  ASSERT_TRUE(prefs);
  EXPECT_FALSE(prefs->warn_on_close);
  EXPECT_FALSE(prefs->qev_first);
  EXPECT_TRUE(prefs->qev_history);
  EXPECT_EQ(prefs->search_engine, "brave");
  EXPECT_EQ(prefs->search_custom, "https://s/?q=%s");
  EXPECT_EQ(prefs->theme, "light");
  EXPECT_TRUE(prefs->https_only);  // beyond the array: default
  EXPECT_TRUE(prefs->clear_site_data_on_exit);
}

// Eighteen keys and two braces make the twenty lines, with no newline after the last brace. The
// positional form reads its values in this same order, so moving a key changes both.
TEST_F(PrefsFileTest, SavedDefaultsHaveTwentyLinesInDeclaredOrder) {
  save_prefs(default_prefs());
  const std::string expected =
      "{\n"
      "  \"warn_on_close\": true,\n"
      "  \"restore_session\": true,\n"
      "  \"qev_first\": true,\n"
      "  \"qev_history\": false,\n"
      "  \"web_search\": false,\n"
      "  \"search_engine\": \"duckduckgo\",\n"
      "  \"search_custom\": \"\",\n"
      "  \"theme\": \"dark\",\n"
      "  \"https_only\": true,\n"
      "  \"block_trackers\": true,\n"
      "  \"block_ads\": true,\n"
      "  \"tracker_list_updates\": true,\n"
      "  \"block_third_party_cookies\": true,\n"
      "  \"reject_cookie_banners\": true,\n"
      "  \"strip_tracking_params\": true,\n"
      "  \"clear_on_exit\": false,\n"
      "  \"clear_history_on_exit\": true,\n"
      "  \"clear_site_data_on_exit\": true\n"
      "}";
  EXPECT_EQ(read("prefs.json"), expected);
}

TEST_F(PrefsFileTest, SaveWritesAllKeysAndReadsBackWithTextsEscaped) {
  write("prefs.json", R"({"theme": "light", "unknown": 1})");
  Prefs prefs = load_prefs();
  ASSERT_TRUE(set_pref(prefs, "search_custom", "https://ä.example/?q=%s&\"x\""));
  save_prefs(prefs);
  std::string text = read("prefs.json");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 19);
  // Saving rebuilds the file from the Prefs object, so a key the reader skipped is gone after the
  // next save.
  EXPECT_EQ(text.find("unknown"), std::string::npos);
  EXPECT_NE(text.find("ä"), std::string::npos);  // written as UTF-8, not \u escapes
  // The quotes inside search_custom would end the JSON string early if they were written
  // unescaped, and the load would then give the defaults.
  EXPECT_EQ(load_prefs(), prefs);
}

// What a replace promises: a failed save leaves the old file whole, and one
// that succeeds never changes the file an earlier reader has open.
TEST_F(PrefsFileTest, SavingReplacesTheFileAndNeverWritesIntoTheOldOne) {
  Prefs old_prefs = default_prefs();
  old_prefs.theme = "light";
  save_prefs(old_prefs);
  const std::string old_text = read("prefs.json");
  // read() returns an empty string for a missing file too, so without this check the comparison
  // after the failed save could pass with no file at all.
  ASSERT_FALSE(old_text.empty());
  Prefs new_prefs = default_prefs();
  new_prefs.search_custom = std::string(4000, 'q');

  // The disk fills up after 64 bytes.
  EXPECT_EQ(run_with_file_size_limit(64,
                                     [&] {
                                       // The new text is over 4000 bytes and cannot fit into 64.
                                       // The callback returns 0 whatever the save achieved, so the
                                       // file's content below decides the outcome.
                                       save_prefs(new_prefs);
                                       return 0;
                                     }),
            0);
  EXPECT_EQ(read("prefs.json"), old_text);

  const auto reader = profile_dir() / "reader";
  // A hard link gives the old file a second name, much like a reader that already has it open.
  // Writing in place would change the text under both names, whereas a replace gives only
  // prefs.json the new file.
  ASSERT_EQ(::link(file("prefs.json").c_str(), reader.c_str()), 0);
  save_prefs(new_prefs);
  EXPECT_EQ(load_prefs(), new_prefs);
  EXPECT_EQ(read_file(reader).value(), old_text);
}

TEST_F(PrefsFileTest, AFileThatIsNotPlainGivesTheDefaultsAtOnce) {
  ASSERT_TRUE(create_dirs(profile_dir()));
  ASSERT_EQ(::mkfifo(file("prefs.json").c_str(), 0600), 0);  // an open for reading would wait for ever
  EXPECT_EQ(load_prefs(), default_prefs());
  // The name has to be free again, because create_symlink throws when something already has it.
  std::filesystem::remove(file("prefs.json"));

  TempDir elsewhere;
  Prefs linked = default_prefs();
  // The target is a readable file that differs from the defaults, so following the link would be
  // noticed.
  linked.theme = "light";
  ASSERT_TRUE(write_file_atomically(elsewhere.path() / "prefs.json", serialize_prefs(linked)));
  std::filesystem::create_symlink(elsewhere.path() / "prefs.json", file("prefs.json"));
  EXPECT_EQ(load_prefs(), default_prefs()) << "a link is not followed";
  std::filesystem::remove(file("prefs.json"));

  Prefs big = default_prefs();
  // 2 << 20 is 2097152 letters. The text is otherwise well formed, so its size alone makes the
  // load fall back.
  big.search_custom = std::string(2 << 20, 'q');
  write("prefs.json", serialize_prefs(big));
  EXPECT_EQ(load_prefs(), default_prefs()) << "over the size cap";
}

TEST_F(PrefsFileTest, SaveCreatesTheProfileFolderPrivately) {
  save_prefs(default_prefs());
  auto perms = std::filesystem::status(profile_dir()).permissions();
  // Masking with perms::all leaves the nine read, write and execute bits, which must be exactly
  // 0700.
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

TEST(SetPref, AcceptsOnlyExactValues) {
  struct Case {
    const char* key;
    const char* value;
    bool accepted;
  } cases[] = {
      {"warn_on_close", "false", true},
      {"clear_on_exit", "true", true},
      {"warn_on_close", "1", false},
      {"warn_on_close", "TRUE", false},
      {"warn_on_close", " true", false},
      {"theme", "light", true},
      {"theme", "system", true},
      {"theme", "Dark", false},
      {"theme", "blue", false},
      {"search_engine", "brave", true},
      {"search_engine", "startpage", true},
      {"search_engine", "custom", true},
      {"search_engine", "Brave", false},
      {"search_engine", "google", false},
      {"search_custom", "", true},
      {"Theme", "dark", false},
      {"unknown", "true", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    Prefs prefs = default_prefs();
    EXPECT_EQ(set_pref(prefs, c.key, c.value), c.accepted) << c.key << "=" << c.value;
    if (!c.accepted) {
      // A refused value must leave every field as it was, so the caller can go on using the same
      // object.
      EXPECT_EQ(prefs, default_prefs()) << c.key << "=" << c.value;
    }
  }
}

TEST(SetPref, StoresValues) {
  Prefs prefs = default_prefs();
  ASSERT_TRUE(set_pref(prefs, "block_ads", "false"));
  EXPECT_FALSE(prefs.block_ads);
  ASSERT_TRUE(set_pref(prefs, "theme", "light"));
  EXPECT_EQ(prefs.theme, "light");
  // search_custom is trimmed before it is stored, and the trim covers the ideographic space U+3000
  // as well as ASCII blanks.
  ASSERT_TRUE(set_pref(prefs, "search_custom", " \t\u3000https://s.example/?q=%s \n"));
  EXPECT_EQ(prefs.search_custom, "https://s.example/?q=%s");
  ASSERT_TRUE(set_pref(prefs, "theme", "light"));  // the same value again is accepted
}

// The result is an optional, so a parsed false stays distinct from no value; an empty optional
// does not compare equal to false.
TEST(ParseBoolText, OnlyExactWords) {
  EXPECT_EQ(parse_bool_text("true"), true);
  EXPECT_EQ(parse_bool_text("false"), false);
  EXPECT_EQ(parse_bool_text("True"), std::nullopt);
  EXPECT_EQ(parse_bool_text("false "), std::nullopt);
  EXPECT_EQ(parse_bool_text(""), std::nullopt);
}

TEST(PrefsToJsonValue, HoldsEighteenTypedMembersInKeyOrder) {
  Prefs prefs = default_prefs();
  prefs.theme = "light";
  nlohmann::json value = prefs_to_json_value(prefs);
  ASSERT_TRUE(value.is_object());
  // The size is checked before the lookups because operator[] on a non-const JSON object inserts a
  // null for a missing key.
  EXPECT_EQ(value.size(), 18u);
  EXPECT_EQ(value["theme"], "light");
  EXPECT_EQ(value["warn_on_close"], true);
  EXPECT_EQ(value["qev_history"], false);
  EXPECT_EQ(value.begin().key(), "block_ads");
  // The JSON object sorts its keys, unlike the saved file, so block_ads comes first. In the
  // compact dump its opening quote sits at index 1, right after the brace.
  EXPECT_EQ(value.dump().find("\"block_ads\":true,\"block_third_party_cookies\""), 1u);
}

}  // namespace
}  // namespace velmorin
