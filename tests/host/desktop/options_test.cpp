/*
 * Feeds command lines to parse_options and compares the action, the values and the exact message
 * that come back. The parser's result is one ParsedOptions: the action says whether to run, to
 * print something or to report an error, and the options or the message then hold the details.
 * Later tests walk option_rows(), the table of options, and check that the help text, the shell
 * completion and the run script agree with it. Those two scripts are read from the source tree, so
 * the tests need QV_SOURCE_DIR to point there.
 */
#include "host/desktop/options.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace host;

namespace {

// Takes the arguments without the program's name, which is put in front because a real argv starts
// with it. The pointers are collected only after that insertion, as it moves the strings and would
// leave earlier pointers dangling. No null pointer ends the array, so the parser has to go by the
// count.
ParsedOptions parse(std::vector<std::string> args) {
  args.insert(args.begin(), "quorvelle");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  return parse_options(int(argv.size()), argv.data());
}

}  // namespace

TEST(Options, DefaultsAndEveryValue) {
  ParsedOptions d = parse({});
  ASSERT_EQ(d.action, ParsedOptions::Action::Run);
  EXPECT_FALSE(d.options.headless);
  // No frame count is different from any number: the option stays empty unless --frames is given.
  EXPECT_FALSE(d.options.frames);
  EXPECT_EQ(d.options.width, 320);
  EXPECT_EQ(d.options.height, 480);
  EXPECT_EQ(d.options.scale, 1.0);
  EXPECT_FALSE(d.options.date);

  // Mixes the two ways to give a value, as the next argument and after '=', in one line.
  ParsedOptions p = parse({"--headless", "--frames", "48", "--output=/tmp/f", "--size", "160x240", "--scale=2.5",
                           "--date", "2024-03-09", "--nib", "x.nib"});
  ASSERT_EQ(p.action, ParsedOptions::Action::Run) << p.message;
  EXPECT_TRUE(p.options.headless);
  EXPECT_EQ(p.options.frames, 48u);
  EXPECT_EQ(p.options.output, "/tmp/f");
  EXPECT_EQ(p.options.width, 160);
  EXPECT_EQ(p.options.height, 240);
  EXPECT_EQ(p.options.scale, 2.5);
  EXPECT_EQ(p.options.date, (calendar::Date{2024, 3, 9}));
  EXPECT_EQ(p.options.nib, "x.nib");

  // Help wins as soon as it is met: the bad frame count behind it is not reported. The --info row
  // in BadValuesNameTheirOption shows the opposite, where a bad value later in the line is still
  // an error.
  EXPECT_EQ(parse({"--help", "--frames", "zero"}).action, ParsedOptions::Action::Help);
  EXPECT_EQ(parse({"--version"}).action, ParsedOptions::Action::Version);
  // --info reads the whole line, as --headless may come after it.
  for (const auto& args : {std::vector<std::string>{"--info"}, {"--info", "--headless"}, {"--headless", "--inf"}}) {
    ParsedOptions info = parse(args);
    EXPECT_EQ(info.action, ParsedOptions::Action::Info) << args.back();
    // The two lists with two arguments are the ones that hold --headless, once after and once
    // before the info option. The last also shortens --info to --inf.
    EXPECT_EQ(info.options.headless, args.size() == 2) << args.back();
  }
  // --overwrite replaces a video file as it replaces the frames of a folder.
  EXPECT_EQ(parse({"--video", "v.y4m", "--overwrite"}).action, ParsedOptions::Action::Run);
}

TEST(Options, SpelledAsCommandLineUsersExpect) {
  EXPECT_EQ(parse({"-h"}).action, ParsedOptions::Action::Help);
  EXPECT_EQ(parse({"-V"}).action, ParsedOptions::Action::Version);
  // A name may be cut to any beginning that fits one option alone. --fr can only be --frames,
  // whereas --f would also fit --fullscreen and --fps and is refused as ambiguous in the table of
  // bad values.
  ParsedOptions p = parse({"--head", "--fr=7", "--output", "o", "--overwrite", "--video=-", "--fps", "--sc", "0.5"});
  ASSERT_EQ(p.action, ParsedOptions::Action::Run) << p.message;
  EXPECT_TRUE(p.options.headless);
  EXPECT_EQ(p.options.frames, 7u);
  EXPECT_TRUE(p.options.overwrite);
  EXPECT_EQ(p.options.video, "-");
  EXPECT_TRUE(p.options.fps);
  EXPECT_EQ(p.options.scale, 0.5);
  // A value that looks like an option is still the value.
  EXPECT_EQ(parse({"--output", "--frames"}).options.output, "--frames");
  // After "--" nothing is read as an option, so --frames is reported as a stray argument and not
  // as an option that lacks its value.
  ParsedOptions ended = parse({"--headless", "--", "--frames"});
  EXPECT_EQ(ended.action, ParsedOptions::Action::Error);
  EXPECT_EQ(ended.message, "unexpected argument '--frames'");
  // The caller's argv keeps its order, so that it can be parsed again.
  std::vector<std::string> args{"quorvelle", "stray", "--headless"};
  // A stray word before an option is the order that getopt_long would by default rearrange in the
  // caller's array.
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  const std::vector<const char*> before = argv;
  parse_options(int(argv.size()), argv.data());
  // These are vectors of pointers, so the comparison is of addresses: a swap of two entries shows
  // even if their texts were equal.
  EXPECT_EQ(argv, before);
}

TEST(Options, TheLargestValuesAreAccepted) {
  struct Row {
    std::vector<std::string> args;
    int width, height;
    std::uint64_t frames;
  };
  // Each limit is tried at its last accepted value, and the rows in BadValuesNameTheirOption go
  // one step past it: 16384 here and 16385 there, 999999999999 here and 1000000000000 there. Width
  // and height have separate rows so that a check on one side only would be noticed.
  const Row rows[] = {
      {{"--size", "16384x1"}, 16384, 1, 1},
      {{"--size", "1x16384"}, 1, 16384, 1},
      {{"--frames", "999999999999"}, 320, 480, 999999999999u},
      {{"--size", "1x1", "--scale", "0.6"}, 1, 1, 1},  // 0.6 of a pixel rounds to one
  };
  for (const Row& r : rows) {
    ParsedOptions p = parse(r.args);
    ASSERT_EQ(p.action, ParsedOptions::Action::Run) << r.args.back() << ": " << p.message;
    EXPECT_EQ(p.options.width, r.width);
    EXPECT_EQ(p.options.height, r.height);
    // Rows without --frames leave the count empty, and value_or turns that into the 1 written in
    // the row.
    EXPECT_EQ(p.options.frames.value_or(1), r.frames);
  }
}

TEST(Options, ADateWithATimeOfDayIsTheMomentTheClockStartsAt) {
  const char* old = std::getenv("TZ");
  // The text is copied, because the pointer from getenv may no longer be good once setenv has
  // changed the variable.
  const std::string saved = old ? old : "";
  // POSIX writes the offset with the sign reversed: JST-9 is nine hours ahead of UTC. A fixed zone
  // makes the expected seconds the same on every machine.
  setenv("TZ", "JST-9", 1);
  tzset();
  ParsedOptions p = parse({"--date", "2026-12-19T08:59:59"});
  ASSERT_EQ(p.action, ParsedOptions::Action::Run) << p.message;
  // 08:59:59 less nine hours is 23:59:59 on the day before, so a parser that took the time as UTC
  // would be off by 32400 seconds.
  EXPECT_EQ(p.options.start, std::time_t{1797638399});  // 2026-12-18 23:59:59 UTC
  EXPECT_FALSE(p.options.date);
  // Seconds left out count as zero, so this is one second after the time above, and exactly
  // midnight UTC.
  EXPECT_EQ(parse({"--date=2026-12-19T09:00"}).options.start, std::time_t{1797638400});
  // The last --date given is the one that counts, in either form.
  ParsedOptions day = parse({"--date", "2026-12-19T09:00", "--date", "2026-12-21"});
  // A start time and a plain date exclude each other. The later --date must clear what the earlier
  // one set, or both would be present and the outcome would depend on which is looked at first.
  EXPECT_FALSE(day.options.start);
  EXPECT_EQ(day.options.date, (calendar::Date{2026, 12, 21}));
  EXPECT_FALSE(parse({"--date", "2026-12-21", "--date", "2026-12-19T09:00"}).options.date);
  // The zone belongs to the whole process, so it is put back for the tests that follow. A variable
  // that was not set is removed again, as an empty TZ is not the same as none.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(Options, BadValuesNameTheirOption) {
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  // The pixel limit applies to points times scale, after rounding: 9000 * 2 = 18000 is too many,
  // 16384 * 1.00004 = 16384.66 becomes 16385, and 0.4 becomes 0. Because the product needs both
  // options, these errors are reported under --scale although the size alone is allowed. Control
  // characters in a value are shown as \x and two hex digits, which keeps every message on one
  // line.
  const Row rows[] = {
      {{"--frames", "0"}, "--frames: expected a positive whole number, got '0'"},
      {{"--frames", "-3"}, "--frames: expected a positive whole number, got '-3'"},
      {{"--frames", "2x"}, "--frames: expected a positive whole number, got '2x'"},
      {{"--frames", "1\n2"}, "--frames: expected a positive whole number, got '1\\x0A2'"},
      {{"--frames", "1\x7f"}, "--frames: expected a positive whole number, got '1\\x7F'"},  // DEL, a control too
      {{"--frames"}, "--frames needs a value"},
      {{"--size", "320"}, "--size: expected WIDTHxHEIGHT in points, each 1 to 16384, got '320'"},
      {{"--size", "0x480"}, "--size: expected WIDTHxHEIGHT in points, each 1 to 16384, got '0x480'"},
      {{"--size=320x-1"}, "--size: expected WIDTHxHEIGHT in points, each 1 to 16384, got '320x-1'"},
      {{"--size", "16385x1"}, "--size: expected WIDTHxHEIGHT in points, each 1 to 16384, got '16385x1'"},
      {{"--size", "1x16385"}, "--size: expected WIDTHxHEIGHT in points, each 1 to 16384, got '1x16385'"},
      {{"--frames", "1000000000000"}, "--frames: at most 999999999999 frames, got '1000000000000'"},
      {{"--frames", "99999999999999999999999"}, "--frames: at most 999999999999 frames, got '99999999999999999999999'"},
      {{"--size", "99999999999999999999999x1"},
       "--size: expected WIDTHxHEIGHT in points, each 1 to 16384, got '99999999999999999999999x1'"},
      {{"--scale", "1e-3"},
       "--scale: expected a positive plain decimal such as 0.5 or 2 (no sign, no exponent), got '1e-3'"},
      {{"--scale", "-2"},
       "--scale: expected a positive plain decimal such as 0.5 or 2 (no sign, no exponent), got '-2'"},
      {{"--scale", "0"}, "--scale: expected a positive plain decimal such as 0.5 or 2 (no sign, no exponent), got '0'"},
      {{"--scale", "nan"},
       "--scale: expected a positive plain decimal such as 0.5 or 2 (no sign, no exponent), got 'nan'"},
      {{"--scale", "2px"},
       "--scale: expected a positive plain decimal such as 0.5 or 2 (no sign, no exponent), got '2px'"},
      {{"--size", "9000x9000", "--scale", "2"},
       "--scale: 9000x9000 points at scale 2 are 18000x18000 pixels; each side must be 1 to 16384"},
      {{"--size", "9000x1", "--scale", "2"},
       "--scale: 9000x1 points at scale 2 are 18000x2 pixels; each side must be 1 to 16384"},
      {{"--size", "1x9000", "--scale", "2"},
       "--scale: 1x9000 points at scale 2 are 2x18000 pixels; each side must be 1 to 16384"},
      {{"--size", "16384x1", "--scale", "1.00004"},  // 16384.66 pixels round to one too many
       "--scale: 16384x1 points at scale 1.00004 are 16385x1 pixels; each side must be 1 to 16384"},
      {{"--size", "1x1", "--scale", "0.4"},
       "--scale: 1x1 points at scale 0.4 are 0x0 pixels; each side must be 1 to 16384"},
      {{"--date", "2023-02-29"}, "--date: expected a real date as YYYY-MM-DD, got '2023-02-29'"},
      {{"--date", "tomorrow"}, "--date: expected a real date as YYYY-MM-DD, got 'tomorrow'"},
      {{"--date", "2024-01/05"}, "--date: expected a real date as YYYY-MM-DD, got '2024-01/05'"},
      {{"--date", "2024-01-05T24:00"},
       "--date: expected a real date as YYYY-MM-DD or a local time as YYYY-MM-DDTHH:MM[:SS], got '2024-01-05T24:00'"},
      {{"--date", "2024-01-05 12:00"},
       "--date: expected a real date as YYYY-MM-DD or a local time as YYYY-MM-DDTHH:MM[:SS], got '2024-01-05 12:00'"},
      {{"--date", "2023-02-29T12:00"},
       "--date: expected a real date as YYYY-MM-DD or a local time as YYYY-MM-DDTHH:MM[:SS], got '2023-02-29T12:00'"},
      {{"--output="}, "--output: expected a folder, got an empty name"},
      {{"--nib", ""}, "--nib: expected a file, got an empty name"},
      {{"--headless=yes"}, "--headless takes no value"},
      {{"--fast", "30"}, "unknown option --fast; did you mean --fps?"},
      {{"--frmes", "3"}, "unknown option --frmes; did you mean --frames?"},
      {{"--hedaless"}, "unknown option --hedaless; did you mean --headless?"},
      {{"--outptu=o"}, "unknown option --outptu; did you mean --output?"},
      {{"--fsp"}, "unknown option --fsp; did you mean --fps?"},     // a transposition: one edit
      {{"--dax"}, "unknown option --dax"},                          // two edits from --date: too far for 3 letters
      {{"--scie"}, "unknown option --scie; did you mean --size?"},  // as close to --scale: the first of the table
      {{"--xy"}, "unknown option --xy"},
      {{"--colour"}, "unknown option --colour"},
      {{"--info", "--frames", "x"}, "--frames: expected a positive whole number, got 'x'"},
      {{"--fps=30"}, "--fps takes no value"},
      {{"-x"}, "unknown option -x"},
      {{"--f", "3"}, "ambiguous option --f (--frames, --fullscreen, --fps)"},
      // A long name after one dash, as other programs take it; a letter of ours still is one.
      {{"-info"}, "unknown option -info; did you mean --info?"},
      {{"-frames", "3"}, "unknown option -frames; did you mean --frames?"},
      {{"-frames=3"}, "unknown option -frames; did you mean --frames?"},
      {{"--headless", "-output", "o"}, "unknown option -output; did you mean --output?"},
      {{"-fast"}, "unknown option -f"},
      {{"--fullscreen", "--headless"}, "--fullscreen goes with a window, not --headless"},
      {{"--scale", "0x10"},
       "--scale: expected a positive plain decimal such as 0.5 or 2 (no sign, no exponent), got '0x10'"},
      {{"--scale", "0x1p1"},
       "--scale: expected a positive plain decimal such as 0.5 or 2 (no sign, no exponent), got '0x1p1'"},
      {{"--scale", " 2"},
       "--scale: expected a positive plain decimal such as 0.5 or 2 (no sign, no exponent), got ' 2'"},
      {{"--scale", "2 "},
       "--scale: expected a positive plain decimal such as 0.5 or 2 (no sign, no exponent), got '2 '"},
      {{"--scale", "1e1"},
       "--scale: expected a positive plain decimal such as 0.5 or 2 (no sign, no exponent), got '1e1'"},
      {{"--overwrite"}, "--overwrite goes with --output or --video"},
      {{"--video="}, "--video: expected a file, or - for standard output, got an empty name"},
      {{"stray"}, "unexpected argument 'stray'"},
  };
  for (const Row& r : rows) {
    ParsedOptions p = parse(r.args);
    // The row's expected message is printed on failure, as it identifies the row better than its
    // arguments would.
    EXPECT_EQ(p.action, ParsedOptions::Action::Error) << r.message;
    EXPECT_EQ(p.message, r.message);
  }
}

namespace {

// A file that cannot be opened gives an empty text. The searches below then find no list and fail
// at their ASSERT_TRUE.
std::string source_file(const std::string& relative) {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/" + relative);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every match of the pattern's first group in the text.
std::set<std::string> matches(const std::string& text, const std::regex& pattern) {
  // A set drops repeats and order, so a comparison with the table's names tells only what is
  // lacking or extra.
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.insert((*it)[1]);
  return found;
}

// Splits at any white space, line breaks included, so a list may be wrapped in its script without
// upsetting the comparison.
std::set<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::set<std::string> found;
  for (std::string w; in >> w;) found.insert(w);
  return found;
}

}  // namespace

TEST(Options, TheHelpSaysHowOptionsAreWrittenAndShowsEachOne) {
  const std::string help = usage_text();
  // Searching backwards from position 0 can only match at the very start, so this tests how the
  // text begins.
  EXPECT_EQ(help.rfind("Usage: quorvelle [options]\n", 0), 0u) << help;
  for (const char* rule : {"may be shortened", "after '='", "\"--\" ends"})
    EXPECT_NE(help.find(rule), std::string::npos) << rule;
  for (const OptionRow& row : option_rows()) {
    // The line break and two spaces tie the match to the start of a row, so a mention of the
    // option inside another row's help does not count. A row with a letter is looked for as "-h,
    // --help", one without as two spaces and the long name, followed by the value's placeholder if
    // it takes one.
    std::string line = "\n  ";
    if (row.letter) line += std::string{'-', row.letter} + ", ";
    line += std::string("--") + row.name + (row.value ? std::string(" ") + row.value : std::string());
    EXPECT_NE(help.find(line), std::string::npos) << line;
  }
  // Within 80 columns (help2man and terminals assume 80), every word of each row kept in order.
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  // Joins the words with single spaces, so a help text that was wrapped and indented over several
  // lines equals the unwrapped one in the table: "a\n    b" and "a b" both become "a b ". The
  // space after the last word keeps it from matching the beginning of a longer word.
  const auto flat = [](std::string_view text) {
    std::string s;
    std::istringstream in{std::string(text)};
    for (std::string w; in >> w;) s += w + " ";
    return s;
  };
  for (const OptionRow& row : option_rows()) EXPECT_NE(flat(help).find(flat(row.help)), std::string::npos) << row.help;
  EXPECT_NE(help.find("../share/quorvelle/"), std::string::npos) << "--nib's fallback";
  EXPECT_EQ(version_text().rfind("quorvelle ", 0), 0u);
  EXPECT_NE(version_text().find("\nCopyright (c) 2026 The Quorvelle authors\n"), std::string::npos) << version_text();
}

// The table is the one place an option is written: the lists kept elsewhere must follow it.
TEST(Options, TheCompletionAndTheRunScriptListTheTablesOptions) {
  // Three views of the table, one for each list it is compared with: flags as typed, starting with
  // the bare "--" that the completion offers too, the long options that take a value, and the
  // names without dashes.
  std::set<std::string> flags{"--"}, with_value, names;
  for (const OptionRow& row : option_rows()) {
    flags.insert(std::string("--") + row.name);
    if (row.letter) flags.insert(std::string{'-', row.letter});
    if (row.value) with_value.insert(std::string("--") + row.name);
    names.insert(row.name);
  }
  const std::string completion = source_file("resources/quorvelle.bash-completion");
  std::smatch list;
  // The match refers into the completion's text rather than copying it, so that string has to
  // outlive the uses of the list below.
  ASSERT_TRUE(std::regex_search(completion, list, std::regex(R"re(local options="([^"]*)")re")));
  // Equality works both ways: an option added to the table but not to the completion fails, and so
  // does one left in the completion after it has gone from the table.
  EXPECT_EQ(words(list[1]), flags);
  // Each option that takes a value has its own case of what fits there.
  EXPECT_EQ(matches(completion, std::regex(R"re(\n    (--[a-z]+)\))re")), with_value);

  const std::string run = source_file("scripts/run");
  // The run script keeps its names in a shell array and without dashes, so they are compared with
  // the plain names, not the flags.
  ASSERT_TRUE(std::regex_search(run, list, std::regex(R"re(\noptions=\(([^)]*)\))re")));
  EXPECT_EQ(words(list[1]), names);
}
