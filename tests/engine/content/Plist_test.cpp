/*
 * Checks the property-list reader by parsing small documents and comparing the whole tree of
 * values with one built by hand. Scalars keep the text they were written with, and numbers are
 * worked out from it only when asked for. A malformed document gives an empty dict and a logged
 * error instead of an exception, so tests open a LogCapture before they parse and look at both.
 * The last tests hold two readers against each other: parsePlist, which takes plain lists in one
 * pass, and parsePlistAsXml, which goes through the XML parser; values and log messages must
 * agree.
 */
#include "engine/content/Plist.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/storage/TestHelpers.h"

namespace engine {
namespace {

using testing::LogCapture;
using testing::ScratchFolder;
using Dict = PlistValue::Dict;
using Array = PlistValue::Array;

using Scalar = PlistValue::Scalar;

// The three short builders keep the expected trees readable. Without a kind the value is a plain
// string.
PlistValue s(std::string text) {
  return PlistValue(std::move(text));
}
// Takes text, not a number, because the reader keeps an integer as it was written.
PlistValue i(std::string text) {
  return PlistValue(std::move(text), Scalar::Integer);
}
// A boolean has no text of its own in the file; its value is the element's name, true or false.
PlistValue b(std::string text) {
  return PlistValue(std::move(text), Scalar::Boolean);
}

// Exactly what Python's plistlib.dumps writes.
constexpr std::string_view kPlistlibOutput = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>1</key>
	<dict>
		<key>Blob</key>
		<data>
		AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKiss
		LS4vMDEyMzQ1Njc4OTo7
		</data>
		<key>Character</key>
		<integer>1</integer>
		<key>Exp</key>
		<integer>120</integer>
		<key>Flag</key>
		<true/>
		<key>Items</key>
		<array>
			<dict>
				<key>Item</key>
				<integer>3</integer>
				<key>Param</key>
				<integer>0</integer>
				<key>Tap</key>
				<integer>2</integer>
			</dict>
		</array>
		<key>Off</key>
		<false/>
		<key>Small</key>
		<real>1.5</real>
		<key>Sym</key>
		<string>&lt;&amp;&gt;"'</string>
		<key>Title</key>
		<string>[name]のたまご
二行目</string>
		<key>When</key>
		<date>2024-05-06T07:08:09Z</date>
	</dict>
	<key>Empty</key>
	<string></string>
	<key>List</key>
	<array/>
</dict>
</plist>
)";

// The log must stay empty, so nothing in plistlib's output may be taken as odd, the DOCTYPE
// included. The two lines of the data element come back joined without the tabs and line ends,
// while the line end inside Title is kept.
TEST(PlistTest, ReadsWhatPythonsPlistlibWrites) {
  LogCapture logs;
  const PlistValue root = parsePlist(kPlistlibOutput, "plistlib.plist");
  const PlistValue expected(Dict{
      {"1",
       Dict{
           {"Blob",
            PlistValue("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1"
                       "Njc4OTo7",
                       Scalar::Data)},
           {"Character", i("1")},
           {"Exp", i("120")},
           {"Flag", b("true")},
           {"Items", Array{Dict{{"Item", i("3")}, {"Param", i("0")}, {"Tap", i("2")}}}},
           {"Off", b("false")},
           {"Small", PlistValue("1.5", Scalar::Real)},
           {"Sym", s("<&>\"'")},
           {"Title", s("[name]のたまご\n二行目")},
           {"When", PlistValue("2024-05-06T07:08:09Z", Scalar::Date)},
       }},
      {"Empty", s("")},
      {"List", Array{}},
  });
  EXPECT_EQ(root, expected);
  EXPECT_TRUE(logs.lines().empty()) << logs.text();
}

// What other writers do: a DOCTYPE with an internal subset, comments anywhere, CDATA, character
// references, CR LF line ends, blank-only strings, a byte-order mark.
TEST(PlistTest, ReadsTheOtherShapesToolsWrite) {
  const std::string xml =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<!DOCTYPE plist [ <!ENTITY unused \"never expanded\"> ]>\r\n"
      "<!-- written by hand -->\r\n"
      "<plist version=\"1.0\">\r\n"
      "<dict>\r\n"
      "  <!-- a comment between entries -->\r\n"
      "  <key>Cdata</key><string>a<![CDATA[<b>&amp;</b>]]>c</string>\r\n"
      "  <key>Refs</key><string>&#x65E5;&#26412;&amp;&apos;&quot;</string>\r\n"
      "  <key>Crlf</key><string>line one\r\nline two</string>\r\n"
      "  <key>Blank</key><string>   </string>\r\n"
      "  <key>Split</key><string>be<!-- inside -->fore</string>\r\n"
      "  <key>Self</key><string/>\r\n"
      "  <key>Spaced</key><integer> 12 </integer>\r\n"
      "  <key>ＴＡＢＬＥ</key><dict/>\r\n"
      "</dict>\r\n"
      "</plist>\r\n";
  LogCapture logs;
  const PlistValue root = parsePlist(xml, "hand.plist");
  // Inside CDATA the text stays as written, so &amp; is not decoded there, while references
  // outside it are, in hexadecimal or decimal. CR LF becomes a single line feed. Blanks are kept
  // in a string but dropped around an integer, and a comment inside a string leaves its two halves
  // joined.
  const PlistValue expected(Dict{
      {"Cdata", s("a<b>&amp;</b>c")},
      {"Refs", s("日本&'\"")},
      {"Crlf", s("line one\nline two")},
      {"Blank", s("   ")},
      {"Split", s("before")},
      {"Self", s("")},
      {"Spaced", i("12")},
      {"ＴＡＢＬＥ", Dict{}},
  });
  EXPECT_EQ(root, expected);
  EXPECT_TRUE(logs.lines().empty()) << logs.text();
}

TEST(PlistTest, EveryScalarBecomesItsText) {
  // One element, the text it should leave and its kind. 1.50 keeps its last zero and 3e2 its
  // exponent, since nothing is converted on the way in; only the blanks within data are dropped.
  struct Case {
    const char* element;
    const char* text;
    Scalar scalar;
  };
  const Case cases[] = {
      {"<integer>42</integer>", "42", Scalar::Integer},
      {"<integer>-7</integer>", "-7", Scalar::Integer},
      {"<real>1.50</real>", "1.50", Scalar::Real},
      {"<real>3e2</real>", "3e2", Scalar::Real},
      {"<true/>", "true", Scalar::Boolean},
      {"<false/>", "false", Scalar::Boolean},
      {"<date>2024-05-06T07:08:09Z</date>", "2024-05-06T07:08:09Z", Scalar::Date},
      {"<data>\n\tAAEC\n\tAw==\n</data>", "AAECAw==", Scalar::Data},
      {"<string>42</string>", "42", Scalar::String},
  };
  for (const Case& c : cases) {
    const std::string xml =
        std::string("<plist><dict><key>v</key>") + c.element + "</dict></plist>";
    const PlistValue root = parsePlist(xml, "scalar.plist");
    const PlistValue* v = root.find("v");
    // Stops the test here on a miss, because the lines below go through the pointer.
    ASSERT_NE(v, nullptr) << c.element;
    // Every kind of scalar counts as a string here, integers and booleans too; scalar() is what
    // tells them apart.
    EXPECT_TRUE(v->isString()) << c.element;
    EXPECT_EQ(v->asString(), c.text) << c.element;
    EXPECT_EQ(v->scalar(), c.scalar) << c.element;
    EXPECT_EQ(parsePlistAsXml(xml, "scalar.plist"), root) << c.element;
  }
}

// The top value may be an array, and the plist element around it may be left out altogether.
TEST(PlistTest, RootsOtherThanADictAreKept) {
  EXPECT_EQ(parsePlist("<plist><array><string>a</string><integer>1</integer></array></plist>", "a"),
            PlistValue(Array{s("a"), i("1")}));
  EXPECT_EQ(parsePlist("<dict><key>k</key><string>v</string></dict>", "bare"),
            PlistValue(Dict{{"k", s("v")}}));
}

TEST(PlistTest, AMalformedDocumentIsLoggedByNameAndGivesAnEmptyDict) {
  // 300 arrays, each properly closed, so that the depth is the only thing wrong with this
  // document.
  std::string deep = "<plist>";
  for (int n = 0; n < 300; ++n) deep += "<array>";
  for (int n = 0; n < 300; ++n) deep += "</array>";
  deep += "</plist>";
  struct Case {
    const char* name;
    std::string xml;
    const char* why;
  };
  const Case cases[] = {
      {"empty", "", "No document element"},
      {"not xml", "Character = 1", "No document element"},
      {"unclosed", "<plist><dict><key>a</key><string>b</string>", "line 1"},
      {"key without value", "<plist><dict>\n<key>Exp</key>\n</dict></plist>",
       "<key>Exp</key> has no value at line 2"},
      {"value without key", "<plist><dict><string>x</string></dict></plist>",
       "where a <key> belongs"},
      {"unknown element", "<plist><dict><key>a</key>\n\n<uid>1</uid></dict></plist>",
       "unknown element <uid> at line 3"},
      {"empty plist", "<plist version=\"1.0\"></plist>", "<plist> is empty"},
      {"two roots", "<plist><dict/><dict/></plist>", "more than one value"},
      {"too deep", deep, "nesting is deeper than"},
      {"binary", std::string("bplist00\xd1\x01\x02", 11), "binary property list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture logs;
    const PlistValue root = parsePlist(c.xml, "Lists/Broken.plist");
    // Callers get a dict they can query even after a failure, and the error in the log is what
    // tells it from a list that is really empty.
    EXPECT_TRUE(root.isDict());
    EXPECT_TRUE(root.asDict().empty());
    EXPECT_TRUE(
        logs.has(LogLevel::Error, {"'Lists/Broken.plist' is not a valid property list", c.why}))
        << logs.text();
  }
}

TEST(PlistTest, DoctypeEntitiesAreNeverExpanded) {
  std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY a \"aaaaaaaaaa\">\n";
  char previous = 'a';
  // Each entity stands for ten of the one before it. a is 10 characters long, so b would be 100
  // and j, nine steps on, 10,000,000,000 if it were ever expanded.
  for (char e = 'b'; e <= 'j'; ++e) {
    xml += std::string("<!ENTITY ") + e + " \"";
    for (int n = 0; n < 10; ++n) xml += std::string("&") + previous + ";";
    xml += "\">\n";
    previous = e;
  }
  xml += "]>\n<plist><dict><key>k</key><string>&j;</string></dict></plist>";
  const PlistValue root = parsePlist(xml, "laughs.plist");
  ASSERT_NE(root.find("k"), nullptr);
  // The reference stays in the string as it was written, and the rest of the document is still
  // read.
  EXPECT_EQ(root.find("k")->asString(), "&j;");
}

// A repeated key does not make the document malformed: the dict is kept with the later value, and
// the warning gives the line of the repeat, not of the first entry.
TEST(PlistTest, ALaterDuplicateKeyWinsWithAWarning) {
  LogCapture logs;
  const PlistValue root = parsePlist(
      "<plist><dict><key>Exp</key><integer>1</integer>\n<key>Exp</key><integer>2</integer></dict></"
      "plist>",
      "dup.plist");
  EXPECT_EQ(root, PlistValue(Dict{{"Exp", i("2")}}));
  EXPECT_TRUE(logs.has(LogLevel::Warning, {"duplicate key 'Exp' at line 2"}));
}

// A generated list repeating a key tens of thousands of times once took seconds to load and
// logged a line per repeat, each found by counting lines from the top of the file.
TEST(PlistTest, ManyDuplicateKeysLoadInOnePassWithOneWarningForTheFile) {
  constexpr int kRepeats = 5000;
  // Nested appears here with key a and again at the end with key b, so a merge of the two would
  // leave both keys and show in the comparison.
  std::string xml = "<plist><dict>\n<key>Nested</key><dict><key>a</key><true/></dict>\n";
  for (int n = 0; n < kRepeats; ++n) {
    xml += "<key>Exp</key><integer>" + std::to_string(n) + "</integer>\n";
  }
  xml +=
      "<key>Nested</key><dict><key>b</key><false/><key>b</key><true/></dict>\n"
      "<key>Last</key><string>x</string>\n</dict></plist>\n";

  LogCapture logs;
  const PlistValue root = parsePlist(xml, "Lists/Generated.plist");
  // The later value wins whole: a repeated dict replaces the earlier one, it does not merge.
  EXPECT_EQ(root, PlistValue(Dict{{"Exp", i(std::to_string(kRepeats - 1))},
                                  {"Nested", Dict{{"b", b("true")}}},
                                  {"Last", s("x")}}));
  // There are 4999 repeats of Exp, one of Nested and one of b inside it, 5001 in all. The warning
  // names the first and counts the others, which makes 5000, the same number as kRepeats.
  EXPECT_EQ(logs.count(LogLevel::Warning), 1u);
  // The first repeat is the second <key>Exp</key>, on line 4.
  EXPECT_TRUE(
      logs.has(LogLevel::Warning, {"'Lists/Generated.plist'", "duplicate key 'Exp' at line 4",
                                   std::to_string(kRepeats) + " more duplicate keys"}))
      << (logs.lines().empty() ? "" : logs.lines().front().message);
}

TEST(PlistTest, LoadsFilesAndLogsAMissingOneByPath) {
  ScratchFolder folder;
  const auto file = folder / "Storys.plist";
  // The unnamed stream closes at the end of the statement, so the file is complete before it is
  // loaded. Binary mode keeps the line ends as they are.
  std::ofstream(file, std::ios::binary) << kPlistlibOutput;
  EXPECT_EQ(loadPlistFile(file), parsePlist(kPlistlibOutput, "same"));

  // Opened only now, so that the lines come from the failed loads and not from the good one above.
  LogCapture logs;
  const auto missing = folder / "Lists" / "Words.plist";
  const PlistValue root = loadPlistFile(missing);
  EXPECT_TRUE(root.isDict() && root.asDict().empty());
  EXPECT_TRUE(logs.has(LogLevel::Error, {missing.string(), "No such file"})) << logs.text();
  EXPECT_TRUE(loadPlistFile(folder.path()).asDict().empty());  // a folder is not a plist
}

// find gives null for a missing key and also when asked of an array or a string, while the as
// functions give an empty value of the kind asked for. Three reads here ask for the wrong kind,
// and three warnings are expected in all.
TEST(PlistTest, LookupsAndReadsOfTheWrongKindGiveEmptyValues) {
  LogCapture logs;
  const PlistValue root = parsePlist(
      "<plist><dict><key>Items</key><array/><key>Bgm</key><string>a.mp3</string></dict></plist>",
      "k.plist");
  EXPECT_EQ(root.find("Nope"), nullptr);
  ASSERT_NE(root.find("Items"), nullptr);
  EXPECT_EQ(root.find("Items")->find("x"), nullptr);
  EXPECT_EQ(root.find("Bgm")->find("x"), nullptr);
  EXPECT_EQ(root.asString(), "");
  EXPECT_TRUE(root.find("Bgm")->asArray().empty());
  EXPECT_TRUE(root.find("Items")->asDict().empty());
  EXPECT_EQ(logs.count(LogLevel::Warning), 3u);
}

TEST(PlistTest, NumbersAreReadFromTheTextLikeAtoiAndAtof) {
  struct Case {
    const char* text;
    int asInt;
    double asDouble;
  };
  // Reading stops at the first character that does not fit, so 3e2 is 3 as an int but 300 as a
  // double, and text with no number at the front gives 0. A number too large for an int stops at
  // the int's limit instead of wrapping round.
  const Case cases[] = {
      {"42", 42, 42.0},
      {" 7", 7, 7.0},
      {"-3", -3, -3.0},
      {"+5", 5, 5.0},
      {"12.9", 12, 12.9},
      {"3e2", 3, 300.0},
      {"1.5x", 1, 1.5},
      {"abc", 0, 0.0},
      {"", 0, 0.0},
      {"--1", 0, 0.0},
      {"0.25", 0, 0.25},
      {"99999999999", std::numeric_limits<int>::max(), 99999999999.0},
      {"-99999999999", std::numeric_limits<int>::min(), -99999999999.0},
  };
  for (const Case& c : cases) {
    const PlistValue v(std::string(c.text));
    EXPECT_EQ(v.asInt(), c.asInt) << c.text;
    EXPECT_DOUBLE_EQ(v.asDouble(), c.asDouble) << c.text;
    EXPECT_FLOAT_EQ(v.asFloat(), static_cast<float>(c.asDouble)) << c.text;
  }
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// The one-pass reader of plain lists against the XML parser: the same values and the same log
// lines, for lists it reads itself and for those it leaves to the parser.
TEST(Plist, PlainListsReadInOnePassMatchTheXmlParser) {
  // The entries above the note further down are plain lists, two of them with duplicate keys.
  // Below it come some valid documents and some broken ones, so the error messages are compared as
  // well as the values.
  std::vector<std::string> cases = {
      std::string(kPlistlibOutput),
      "<plist><dict><key>b</key><string>x &amp; y &lt;z&gt; &quot;q&quot; &apos;</string>"
      "<key>a</key><true/><key>b</key><false></false></dict></plist>",
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<plist version='1.0'>\n<array>\n"
      "<integer> 12 </integer><real>\t1.5\n</real><date>2020-01-01T00:00:00Z</date>"
      "<data> QU\nJD </data><string/><string>  </string><dict/><array/></array></plist>",
      "<plist><dict>\n<key>Exp</key><integer>1</integer>\n<key>Exp</key><integer>2</integer>\n"
      "<key>A</key><dict><key>z</key><string/><key>z</key><string>2</string></dict></dict></plist>",
      // Left to the XML parser: each holds something the one-pass reader does not take.
      "<plist><dict><!-- note --><key>a</key><string>1</string></dict></plist>",
      "<plist><string><![CDATA[<raw>]]></string></plist>",
      "<plist><string>&#x41;&#66;</string></plist>",
      "<plist><string>a\r\nb</string></plist>\r\n",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>\xE9</string></plist>",
      "<plist><dict>stray<key>a</key><string>1</string></dict></plist>",
      "<plist><string id=\"1\">a</string></plist>",
      "<plist><dict><key>a</key></dict></plist>",
      "<plist><dict><key>a</key><uid>1</uid></dict></plist>",
      "<plist><string>a</string><string>b</string></plist>",
      "<plist></plist>",
      "<plist><dict><key>a</key><string>1</string></dict>",
      "<plist><string>a &unknown; b</string></plist>",
      "<dict><key>a</key><string>1</string></dict>",
  };
  // The 300 arrays are never closed, so this document is both too deep and cut short, and the two
  // readers must complain of the same thing.
  std::string nested = "<plist>";
  for (int i = 0; i < 300; ++i) nested += "<array>";
  cases.push_back(nested);
  for (const std::string& xml : cases) {
    LogCapture oneLogs;
    const PlistValue one = parsePlist(xml, "Lists/Case.plist");
    // A copy taken before the second capture opens, which keeps the messages of the first reader
    // apart from those of the second.
    const auto oneLines = oneLogs.lines();
    LogCapture xmlLogs;
    const PlistValue full = parsePlistAsXml(xml, "Lists/Case.plist");
    EXPECT_EQ(one, full) << xml;
    // Stops on a difference in number, since the loop below uses one index for both lists.
    ASSERT_EQ(oneLines.size(), xmlLogs.lines().size()) << xml;
    for (std::size_t i = 0; i < oneLines.size(); ++i) {
      EXPECT_EQ(oneLines[i].message, xmlLogs.lines()[i].message) << xml;
    }
  }
}

// Runs both readers over each file in the lists folder of the source tree. The capture covers the
// two calls, so a shipped list with a duplicate key or a fault fails here even when the readers
// agree on it.
TEST(Plist, TheShippedListsReadTheSameInOnePass) {
  const std::filesystem::path lists =
      std::filesystem::path(LUMETIDE_SOURCE_DIR) / "data/Images/Lists";
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(lists)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LogCapture logs;
    EXPECT_EQ(parsePlist(xml, "list"), parsePlistAsXml(xml, "list")) << entry.path();
    EXPECT_TRUE(logs.lines().empty()) << logs.text();
    ++read;
  }
  // Without this an empty folder would pass, with nothing compared.
  EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace engine
